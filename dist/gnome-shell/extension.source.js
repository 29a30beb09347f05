// Zembrix's helper inside GNOME Shell. On Wayland the Shell tells ordinary programs neither which
// window is in front nor which windows are open, and grants them no global keys. This extension
// does, on the session bus, to the one process that owns Zembrix's bus name and to nobody else:
// what GNOME withholds from other programs stays withheld.
//
// One source for two builds: generate.cmake writes GNOME 43-44's extension.js (legacy imports) from
// the LEGACY parts and GNOME 45's and later (ES modules) from the MODULE parts; the rest is shared.

// @@LEGACY-IMPORTS
const {Gio, GLib, Meta, Shell} = imports.gi;
const Main = imports.ui.main;
// @@MODULE-IMPORTS
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import Meta from 'gi://Meta';
import Shell from 'gi://Shell';
import * as Main from 'resource:///org/gnome/shell/ui/main.js';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';
// @@SHARED

const ZEMBRIX_NAME = 'org.zembrix.Zembrix';
const OBJECT_PATH = '/org/zembrix/Shell';
const INTERFACE_NAME = 'org.zembrix.Shell1';
const REFUSED_ERROR = 'org.zembrix.Shell1.Error.AccessDenied';
const FAILED_ERROR = 'org.zembrix.Shell1.Error.Failed';

// A window is (id, title, class, app id); the id is Mutter's, stable while the window lives.
const INTERFACE_XML = `
<node>
  <interface name="${INTERFACE_NAME}">
    <method name="GetFocus">
      <arg type="(tsss)" direction="out" name="window"/>
    </method>
    <method name="ListWindows">
      <arg type="a(tsss)" direction="out" name="windows"/>
    </method>
    <method name="ActivateWindow">
      <arg type="t" direction="in" name="id"/>
      <arg type="b" direction="out" name="found"/>
    </method>
    <method name="BindHotKey">
      <arg type="u" direction="in" name="id"/>
      <arg type="s" direction="in" name="accelerator"/>
      <arg type="b" direction="out" name="grabbed"/>
    </method>
    <signal name="FocusChanged">
      <arg type="(tsss)" name="window"/>
    </signal>
    <signal name="HotKeyPressed">
      <arg type="u" name="id"/>
    </signal>
  </interface>
</node>`;

function describeWindow(window) {
    if (!window)
        return [0, '', '', ''];
    const app = Shell.WindowTracker.get_default().get_window_app(window);
    return [window.get_id(), window.get_title() ?? '', window.get_wm_class() ?? '',
        app?.get_id() ?? ''];
}

// What a task bar shows: panels, menus and the desktop are no targets.
function listedWindow(window) {
    if (window.skip_taskbar)
        return false;
    const type = window.get_window_type();
    return type === Meta.WindowType.NORMAL || type === Meta.WindowType.DIALOG ||
        type === Meta.WindowType.MODAL_DIALOG;
}

class ZembrixService {
    constructor() {
        this._connection = Gio.DBus.session;
        this._owner = null;
        this._watched = null;
        this._titleHandler = 0;
        this._hotKeys = new Map(); // our id -> Mutter's action
        this._exported = Gio.DBusExportedObject.wrapJSObject(INTERFACE_XML, this);
        this._exported.export(this._connection, OBJECT_PATH);
        this._nameWatch = Gio.bus_watch_name_on_connection(this._connection, ZEMBRIX_NAME,
            Gio.BusNameWatcherFlags.NONE,
            (_connection, _name, owner) => {
                this._owner = owner;
            },
            () => {
                // Zembrix went away: its keys go back to the desktop.
                this._owner = null;
                this._ungrabAll();
            });
        this._focusHandler = global.display.connect('notify::focus-window', () => this._followFocus());
        this._acceleratorHandler = global.display.connect('accelerator-activated',
            (_display, action) => this._onAccelerator(action));
        this._followFocus();
    }

    destroy() {
        global.display.disconnect(this._focusHandler);
        global.display.disconnect(this._acceleratorHandler);
        this._watch(null);
        this._ungrabAll();
        Gio.bus_unwatch_name(this._nameWatch);
        this._exported.unexport();
    }

    // Only Zembrix is answered; the check asks the bus at each call, so that a name that changed
    // hands a moment ago is judged by its owner now.
    _answer(invocation, reply) {
        const sender = invocation.get_sender();
        this._connection.call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
            'GetNameOwner', new GLib.Variant('(s)', [ZEMBRIX_NAME]), new GLib.VariantType('(s)'),
            Gio.DBusCallFlags.NONE, -1, null, (connection, result) => {
                let owner = null;
                try {
                    [owner] = connection.call_finish(result).deep_unpack();
                } catch (e) {
                    owner = null;
                }
                if (owner === null || owner !== sender) {
                    invocation.return_dbus_error(REFUSED_ERROR,
                        `Only the owner of ${ZEMBRIX_NAME} may call ${INTERFACE_NAME}`);
                    return;
                }
                this._owner = owner;
                try {
                    invocation.return_value(reply());
                } catch (e) {
                    invocation.return_dbus_error(FAILED_ERROR, String(e));
                }
            });
    }

    GetFocusAsync(_parameters, invocation) {
        this._answer(invocation, () =>
            new GLib.Variant('((tsss))', [describeWindow(global.display.focus_window)]));
    }

    ListWindowsAsync(_parameters, invocation) {
        this._answer(invocation, () => {
            const windows = global.get_window_actors().map(actor => actor.get_meta_window())
                .filter(window => window && listedWindow(window));
            // Topmost first.
            const stacked = global.display.sort_windows_by_stacking(windows).reverse();
            return new GLib.Variant('(a(tsss))', [stacked.map(describeWindow)]);
        });
    }

    ActivateWindowAsync([id], invocation) {
        this._answer(invocation, () => {
            const window = global.get_window_actors().map(actor => actor.get_meta_window())
                .find(candidate => candidate && candidate.get_id() === id);
            if (window)
                Main.activateWindow(window, global.get_current_time());
            return new GLib.Variant('(b)', [Boolean(window)]);
        });
    }

    BindHotKeyAsync([id, accelerator], invocation) {
        this._answer(invocation, () => new GLib.Variant('(b)', [this._bind(id, accelerator)]));
    }

    // Replaces the keys of `id`; an empty accelerator only lets them go.
    _bind(id, accelerator) {
        this._ungrab(id);
        if (accelerator === '')
            return true;
        const action = global.display.grab_accelerator(accelerator, Meta.KeyBindingFlags.NONE);
        if (action === Meta.KeyBindingAction.NONE)
            return false;
        // Heard in every mode of the Shell, also while its overview or a menu is open.
        Main.wm.allowKeybinding(Meta.external_binding_name_for_action(action), Shell.ActionMode.ALL);
        this._hotKeys.set(id, action);
        return true;
    }

    _ungrab(id) {
        const action = this._hotKeys.get(id);
        if (action === undefined)
            return;
        global.display.ungrab_accelerator(action);
        Main.wm.allowKeybinding(Meta.external_binding_name_for_action(action), Shell.ActionMode.NONE);
        this._hotKeys.delete(id);
    }

    _ungrabAll() {
        for (const id of [...this._hotKeys.keys()])
            this._ungrab(id);
    }

    _onAccelerator(action) {
        for (const [id, grabbed] of this._hotKeys) {
            if (grabbed === action)
                this._tellZembrix('HotKeyPressed', new GLib.Variant('(u)', [id]));
        }
    }

    // The window in front, and the title of that window only.
    _followFocus() {
        const window = global.display.focus_window;
        if (window !== this._watched) {
            this._watch(window);
        }
        this._tellFocus();
    }

    _watch(window) {
        if (this._watched && this._titleHandler)
            this._watched.disconnect(this._titleHandler);
        this._titleHandler = 0;
        this._watched = window;
        if (window)
            this._titleHandler = window.connect('notify::title', () => this._tellFocus());
    }

    _tellFocus() {
        this._tellZembrix('FocusChanged', new GLib.Variant('((tsss))', [describeWindow(this._watched)]));
    }

    // Signals go to Zembrix alone, not to the whole bus.
    _tellZembrix(name, parameters) {
        if (!this._owner)
            return;
        try {
            this._connection.emit_signal(this._owner, OBJECT_PATH, INTERFACE_NAME, name, parameters);
        } catch (e) {
            logError(e, 'Zembrix: cannot reach Zembrix');
        }
    }
}

// @@LEGACY-ENTRY
class ZembrixExtension {
    enable() {
        this._service = new ZembrixService();
    }

    disable() {
        this._service?.destroy();
        this._service = null;
    }
}

/* exported init */
function init() {
    return new ZembrixExtension();
}
// @@MODULE-ENTRY
export default class ZembrixExtension extends Extension {
    enable() {
        this._service = new ZembrixService();
    }

    disable() {
        this._service?.destroy();
        this._service = null;
    }
}
