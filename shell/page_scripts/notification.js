// The notification component's page script, run at document start in the
// main frame of every page. It replaces the page's Notification interface:
// the permission reads "granted" and cannot be changed by the page;
// constructing a notification asks the component's notify command with the
// title and the options, and requesting permission asks its permission
// command. Whether either command runs is the access table's decision; until
// one does, a page's own notification shows nothing and its permission
// request fails.
(() => {
  'use strict';
  const NOTIFY = 'plugin:notification.notify';
  const REQUEST_PERMISSION = 'plugin:notification.request_permission';
  const Target = typeof window.EventTarget === 'function' ? window.EventTarget : class {};

  const ask = (command, args) => {
    const bridge = window.__varnel;
    if (!bridge || typeof bridge.invoke !== 'function') {
      return Promise.reject(new Error(`command ${command} is not available`));
    }
    try {
      return Promise.resolve(bridge.invoke(command, args));
    } catch (error) {
      return Promise.reject(error);
    }
  };

  // The options as plain JSON data (what the bridge can carry); options that
  // cannot be written as JSON are sent as an empty object.
  const plainOptions = (options) => {
    if (options === undefined || options === null) return {};
    try {
      const copy = JSON.parse(JSON.stringify(options));
      return copy !== null && typeof copy === 'object' && !Array.isArray(copy) ? copy : {};
    } catch {
      return {};
    }
  };

  const text = (value, fallback) => (value === undefined || value === null ? fallback : String(value));

  class Notification extends Target {
    constructor(title, options) {
      if (arguments.length < 1) {
        throw new TypeError("Failed to construct 'Notification': 1 argument required, but only 0 present.");
      }
      if (options !== undefined && options !== null && typeof options !== 'object') {
        throw new TypeError("Failed to construct 'Notification': The provided value is not of type 'NotificationOptions'.");
      }
      super();
      const given = options || {};
      const readOnly = (value) => ({ value, enumerable: true });
      Object.defineProperties(this, {
        title: readOnly(String(title)),
        body: readOnly(text(given.body, '')),
        tag: readOnly(text(given.tag, '')),
        icon: readOnly(text(given.icon, '')),
        badge: readOnly(text(given.badge, '')),
        image: readOnly(text(given.image, '')),
        lang: readOnly(text(given.lang, '')),
        dir: readOnly(text(given.dir, 'auto')),
        data: readOnly(given.data === undefined ? null : given.data),
        silent: readOnly(given.silent === undefined ? null : Boolean(given.silent)),
        requireInteraction: readOnly(Boolean(given.requireInteraction)),
        renotify: readOnly(Boolean(given.renotify)),
      });
      this.onclick = null;
      this.onshow = null;
      this.onerror = null;
      this.onclose = null;
      ask(NOTIFY, { title: this.title, options: plainOptions(options) }).catch(() => {});
    }

    close() {}

    static requestPermission(callback) {
      const asked = ask(REQUEST_PERMISSION, {});
      if (typeof callback === 'function') asked.then(callback, () => {});
      return asked;
    }
  }

  // Read-only and fixed: assigning does nothing, redefining throws.
  Object.defineProperty(Notification, 'permission', {
    get: () => 'granted',
    enumerable: true,
    configurable: false,
  });

  Object.defineProperty(window, 'Notification', {
    value: Notification,
    writable: true,
    configurable: true,
    enumerable: false,
  });
})();
