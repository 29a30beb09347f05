#include "actions/parallel_port.h"

#include "platform/ppdev_port.h"

namespace zembrix::actions {
namespace {

constexpr const char* kAccessNotEnabled = "Parallel Port Access Not Enabled";

class PpdevBackend : public PortBackend {
  public:
    explicit PpdevBackend(std::unique_ptr<platform::PpdevPort> port) : port_(std::move(port)) {}
    void PortOut(uint8_t data) override { port_->WriteData(data); }
    uint8_t PortIn() override { return port_->ReadData(); }

  private:
    std::unique_ptr<platform::PpdevPort> port_;
};

}  // namespace

PortBackendOpener PpdevPortOpener(const model::ActiveValues& values) {
    return [&values]() -> std::unique_ptr<PortBackend> {
        auto port = platform::PpdevPort::Open(values.activeParallelPortAddress.load());
        if (!port) return nullptr;
        return std::make_unique<PpdevBackend>(std::move(port));
    };
}

bool ParallelPortPresent(uint16_t address) { return platform::PpdevPort::Present(address); }

PortBackend* ParallelPort::EnsurePort() {
    std::call_once(openOnce_, [this] {
        if (openBackend_) backend_ = openBackend_();
    });
    return backend_.get();
}

void ParallelPort::OutputPortData(uint8_t data) {
    if (!accessEnabled_) return;
    PortBackend* port = EnsurePort();
    if (!port) return;
    port->PortOut(data);
    RefreshDataPins();
}

void ParallelPort::ToggleDataBit(int bit) {
    if (!accessEnabled_) {
        messages_.Notify(kAccessNotEnabled);
        return;
    }
    PortBackend* port = EnsurePort();
    if (!port || bit < 0 || bit > 7) return;
    uint8_t value = port->PortIn();
    port->PortOut(static_cast<uint8_t>(value ^ (1u << bit)));
    RefreshDataPins();
}

void ParallelPort::RefreshDataPins() {
    if (!accessEnabled_) return;
    PortBackend* port = EnsurePort();
    if (!port) return;
    uint8_t value = port->PortIn();
    if (DataBitsView* view = view_.load()) view->ShowDataBits(value);
}

}  // namespace zembrix::actions
