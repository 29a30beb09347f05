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

std::shared_ptr<PortBackend> ParallelPort::EnsurePort() {
    // Held over the open so that two threads coming first open the port once.
    std::lock_guard lock(openMutex_);
    if (!openTried_) {
        openTried_ = true;
        if (openBackend_) backend_ = openBackend_();
    }
    return backend_;
}

void ParallelPort::ReopenAtNextUse() {
    std::shared_ptr<PortBackend> previous;  // closed after the lock is let go
    {
        std::lock_guard lock(openMutex_);
        previous.swap(backend_);
        openTried_ = false;
    }
}

void ParallelPort::OutputPortData(uint8_t data) {
    if (!accessEnabled_) return;
    std::shared_ptr<PortBackend> port = EnsurePort();
    if (!port) return;
    port->PortOut(data);
    RefreshDataPins();
}

void ParallelPort::ToggleDataBit(int bit) {
    if (!accessEnabled_) {
        messages_.Notify(kAccessNotEnabled);
        return;
    }
    std::shared_ptr<PortBackend> port = EnsurePort();
    if (!port || bit < 0 || bit > 7) return;
    uint8_t value = port->PortIn();
    port->PortOut(static_cast<uint8_t>(value ^ (1u << bit)));
    RefreshDataPins();
}

void ParallelPort::RefreshDataPins() {
    if (!accessEnabled_) return;
    std::shared_ptr<PortBackend> port = EnsurePort();
    if (!port) return;
    uint8_t value = port->PortIn();
    if (DataBitsView* view = view_.load()) view->ShowDataBits(value);
}

}  // namespace zembrix::actions
