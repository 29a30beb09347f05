// For Zembrix's tests only, in a headless GNOME Shell of their own: does what a person would (bring
// a window forward, press keys) and says what the Shell sees, on the session bus to anyone.
const {Clutter, Gio, GLib} = imports.gi;
const Main = imports.ui.main;

const INTERFACE_XML = `
<node>
  <interface name="org.zembrix.TestDriver">
    <method name="ActivateByTitle">
      <arg type="s" direction="in" name="title"/>
      <arg type="b" direction="out" name="found"/>
    </method>
    <method name="FocusTitle">
      <arg type="s" direction="out" name="title"/>
    </method>
    <method name="Titles">
      <arg type="as" direction="out" name="titles"/>
    </method>
    <method name="PressKeys">
      <arg type="au" direction="in" name="keyvals"/>
    </method>
  </interface>
</node>`;

class TestDriver {
    enable() {
        this._keyboard = Clutter.get_default_backend().get_default_seat()
            .create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
        this._exported = Gio.DBusExportedObject.wrapJSObject(INTERFACE_XML, this);
        this._exported.export(Gio.DBus.session, '/org/zembrix/TestDriver');
        this._owner = Gio.bus_own_name_on_connection(Gio.DBus.session, 'org.zembrix.TestDriver',
            Gio.BusNameOwnerFlags.NONE, null, null);
    }

    disable() {
        Gio.bus_unown_name(this._owner);
        this._exported.unexport();
        this._keyboard = null;
    }

    _windows() {
        return global.get_window_actors().map(actor => actor.get_meta_window()).filter(w => w);
    }

    ActivateByTitle(title) {
        const window = this._windows().find(w => w.get_title() === title);
        if (window)
            Main.activateWindow(window, global.get_current_time());
        return Boolean(window);
    }

    FocusTitle() {
        return global.display.focus_window?.get_title() ?? '';
    }

    Titles() {
        return this._windows().map(w => w.get_title() ?? '');
    }

    // The keys held down in turn, then let go in reverse: a chord such as Control+Alt+F9.
    PressKeys(keyvals) {
        const time = GLib.get_monotonic_time();
        keyvals.forEach((keyval, i) =>
            this._keyboard.notify_keyval(time + i, keyval, Clutter.KeyState.PRESSED));
        [...keyvals].reverse().forEach((keyval, i) =>
            this._keyboard.notify_keyval(time + keyvals.length + i, keyval, Clutter.KeyState.RELEASED));
    }
}

/* exported init */
function init() {
    return new TestDriver();
}
