#pragma once

#include <mosquitto.h>

#include <string>

namespace zembrix::actions {

// The libmosquitto functions the MQTT bridge uses, taken from the library when MQTT is first
// started: a start without MQTT loads neither it nor the TLS libraries it needs (about 5 ms and
// 1.7 MB of every window's start).
struct MosquittoLibrary {
    decltype(&::mosquitto_new) create = nullptr;
    decltype(&::mosquitto_destroy) destroy = nullptr;
    decltype(&::mosquitto_int_option) intOption = nullptr;
    decltype(&::mosquitto_connect_callback_set) connectCallbackSet = nullptr;
    decltype(&::mosquitto_publish_callback_set) publishCallbackSet = nullptr;
    decltype(&::mosquitto_message_callback_set) messageCallbackSet = nullptr;
    decltype(&::mosquitto_log_callback_set) logCallbackSet = nullptr;
    decltype(&::mosquitto_will_set) willSet = nullptr;
    decltype(&::mosquitto_username_pw_set) usernamePwSet = nullptr;
    decltype(&::mosquitto_connect_async) connectAsync = nullptr;
    decltype(&::mosquitto_socket) socket = nullptr;
    decltype(&::mosquitto_want_write) wantWrite = nullptr;
    decltype(&::mosquitto_loop_read) loopRead = nullptr;
    decltype(&::mosquitto_loop_write) loopWrite = nullptr;
    decltype(&::mosquitto_loop_misc) loopMisc = nullptr;
    decltype(&::mosquitto_disconnect) disconnect = nullptr;
    decltype(&::mosquitto_subscribe) subscribe = nullptr;
    decltype(&::mosquitto_publish) publish = nullptr;
    decltype(&::mosquitto_strerror) errorText = nullptr;
    decltype(&::mosquitto_connack_string) connackText = nullptr;
};

// The library, opened and initialised once (any thread); null when it cannot be, `error` then says
// why.
const MosquittoLibrary* OpenMosquitto(std::string& error);

}  // namespace zembrix::actions
