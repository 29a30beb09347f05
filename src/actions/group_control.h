#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zembrix::actions {

// The Groups as something outside the window sees them (a broker, a socket): their names, the one in
// force, and choosing one by name. Every member may be called from any thread.
class GroupControl {
  public:
    virtual ~GroupControl() = default;
    virtual std::vector<std::string> names() const = 0;
    // The name of the Group in force; empty when there is none.
    virtual std::string inForce() const = 0;
    // Makes the Group of that exact name the one in force; false when no Group has it. The change
    // may take effect a moment later (the window applies it on its own thread).
    virtual bool SetByName(const std::string& name) = 0;
    // Called, on any thread, after the names or the Group in force changed. One listener.
    virtual void SetChangeListener(std::function<void()> listener) = 0;
};

}  // namespace zembrix::actions
