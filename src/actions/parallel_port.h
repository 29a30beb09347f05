#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "model/active_values.h"
#include "model/message_sink.h"

namespace zembrix::actions {

// The data register of the parallel port: ppdev in the program, a fake in tests.
class PortBackend {
  public:
    virtual ~PortBackend() = default;
    virtual void PortOut(uint8_t data) = 0;
    virtual uint8_t PortIn() = 0;
};

// Opens the backend; nullptr when there is no port (or no access to it).
using PortBackendOpener = std::function<std::unique_ptr<PortBackend>()>;

// The ppdev device whose base address is activeParallelPortAddress at the first port operation.
// `values` must outlive the opener.
PortBackendOpener PpdevPortOpener(const model::ActiveValues& values);
// The Settings page's test before it switches access on ("Unable to open Parallel-Port" is the
// page's to show when this is false).
bool ParallelPortPresent(uint16_t address);

// Shows the eight data pins; the Parallel port page implements it. Called from the recognition
// thread too, so an implementation hands the byte to its own thread.
class DataBitsView {
  public:
    virtual ~DataBitsView() = default;
    virtual void ShowDataBits(uint8_t data) = 0;
};

// The three port operations behind the access switch. The backend is opened lazily, on the first
// operation made with access on, whichever thread makes it, and again only after the address
// changes; without a port every operation silently does nothing.
class ParallelPort {
  public:
    ParallelPort(PortBackendOpener openBackend, model::MessageSink& messages)
        : openBackend_(std::move(openBackend)), messages_(messages) {}

    // "Enable Parallel Port Access"; off at start.
    void SetAccessEnabled(bool enabled) { accessEnabled_ = enabled; }
    bool accessEnabled() const { return accessEnabled_; }
    // nullptr for none (the display is then simply not updated).
    void SetDataBitsView(DataBitsView* view) { view_ = view; }

    // Dispatch: writes the byte, then shows the read-back.
    void OutputPortData(uint8_t data);
    // A click on data pin D<bit>: flips that line (bit 0..7). With access off it says
    // "Parallel Port Access Not Enabled".
    void ToggleDataBit(int bit);
    // Reads the data register and shows it.
    void RefreshDataPins();
    // The address changed: the port in use is let go (once no operation uses it any more) and the
    // next operation opens the one at the new address, also after a failed open.
    void ReopenAtNextUse();

  private:
    std::shared_ptr<PortBackend> EnsurePort();

    PortBackendOpener openBackend_;
    model::MessageSink& messages_;
    std::atomic<bool> accessEnabled_{false};
    std::atomic<DataBitsView*> view_{nullptr};
    std::mutex openMutex_;
    bool openTried_ = false;
    std::shared_ptr<PortBackend> backend_;
};

}  // namespace zembrix::actions
