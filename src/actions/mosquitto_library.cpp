/*
 * Loads libmosquitto at run time with dlopen and fills a table of function pointers from it, so a
 * program that never starts MQTT never loads the library. OpenMosquitto does the loading once,
 * through a function-local static whose initialisation C++ makes thread-safe, and hands every
 * caller the same table or the same error.
 */
#include "actions/mosquitto_library.h"

#include <dlfcn.h>

namespace zembrix::actions {
namespace {

template <typename Function>
bool Resolve(void* handle, const char* name, Function& function, std::string& missing) {
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    if (function == nullptr && missing.empty()) missing = name;
    return function != nullptr;
}

struct Opened {
    MosquittoLibrary library;
    std::string error;  // empty once opened
};

Opened Open() {
    Opened opened;
    // The name of the Debian package's library, the one the program was built against.
    void* handle = ::dlopen("libmosquitto.so.1", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        // dlerror can return null, hence the fallback text.
        opened.error = reason != nullptr ? reason : "libmosquitto.so.1 cannot be loaded";
        return opened;
    }
    MosquittoLibrary& lib = opened.library;
    std::string missing;
    // mosquitto_lib_init is needed only once, here, so it is not kept in the table.
    decltype(&::mosquitto_lib_init) init = nullptr;
    Resolve(handle, "mosquitto_lib_init", init, missing);
    Resolve(handle, "mosquitto_new", lib.create, missing);
    Resolve(handle, "mosquitto_destroy", lib.destroy, missing);
    Resolve(handle, "mosquitto_int_option", lib.intOption, missing);
    Resolve(handle, "mosquitto_connect_callback_set", lib.connectCallbackSet, missing);
    Resolve(handle, "mosquitto_publish_callback_set", lib.publishCallbackSet, missing);
    Resolve(handle, "mosquitto_message_callback_set", lib.messageCallbackSet, missing);
    Resolve(handle, "mosquitto_log_callback_set", lib.logCallbackSet, missing);
    Resolve(handle, "mosquitto_will_set", lib.willSet, missing);
    Resolve(handle, "mosquitto_username_pw_set", lib.usernamePwSet, missing);
    Resolve(handle, "mosquitto_connect_async", lib.connectAsync, missing);
    Resolve(handle, "mosquitto_socket", lib.socket, missing);
    Resolve(handle, "mosquitto_want_write", lib.wantWrite, missing);
    Resolve(handle, "mosquitto_loop_read", lib.loopRead, missing);
    Resolve(handle, "mosquitto_loop_write", lib.loopWrite, missing);
    Resolve(handle, "mosquitto_loop_misc", lib.loopMisc, missing);
    Resolve(handle, "mosquitto_disconnect", lib.disconnect, missing);
    Resolve(handle, "mosquitto_subscribe", lib.subscribe, missing);
    Resolve(handle, "mosquitto_publish", lib.publish, missing);
    Resolve(handle, "mosquitto_strerror", lib.errorText, missing);
    Resolve(handle, "mosquitto_connack_string", lib.connackText, missing);
    if (!missing.empty()) {
        opened.error = "libmosquitto.so.1 lacks " + missing;
        return opened;  // the handle stays: a library is not unloaded under a running program
    }
    // The library is initialised only once every function has been found.
    init();
    return opened;
}

}  // namespace

const MosquittoLibrary* OpenMosquitto(std::string& error) {
    // A failed load is kept too: later calls get the same error without trying again.
    static const Opened opened = Open();  // once, whichever thread comes first
    error = opened.error;
    return opened.error.empty() ? &opened.library : nullptr;
}

}  // namespace zembrix::actions
