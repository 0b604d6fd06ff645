// In the page's own world and in each of its frames, before anything of the page runs: what the
// page says on its console crosses to the application whole, so each message is cut here first,
// to so many arguments of so many characters each. Uncaught errors and rejections whose text is
// longer, or cannot be read without the page's own code, are not reported at all. The console
// keeps these functions for good, and they call only what the engine gave before the page ran:
// a page that replaces String, slice or apply changes nothing here.
(() => {
  const chars = __QUORVEX_CONSOLE_CHARS__;
  const parts = __QUORVEX_CONSOLE_PARTS__;
  const apply = Reflect.apply;
  const defineProperty = Object.defineProperty;
  const ownDescriptor = Object.getOwnPropertyDescriptor;
  const toText = String;
  const slice = String.prototype.slice;
  const objectText = Object.prototype.toString;
  const isError = (value) => apply(objectText, value, []) === '[object Error]';
  const errorMessage = ownDescriptor(ErrorEvent.prototype, 'message').get;
  const rejectionReason = ownDescriptor(PromiseRejectionEvent.prototype, 'reason').get;
  const preventDefault = Event.prototype.preventDefault;
  const listen = EventTarget.prototype.addEventListener;
  const cutText = (text) => (text.length > chars ? apply(slice, text, [0, chars]) : text);
  // A string is cut; an object whose text the engine would print is shown as its kind alone,
  // since reading its text would run the page's own code.
  const cut = (value) => {
    if (typeof value === 'string') return cutText(value);
    if (value === null || (typeof value !== 'object' && typeof value !== 'function')) return value;
    return apply(objectText, value, []);
  };
  for (const name of Object.keys(console)) {
    const original = console[name];
    if (typeof original !== 'function') continue;
    defineProperty(console, name, {
      value: function(...args) {
        const kept = [];
        for (let i = 0; i < args.length && i < parts; ++i) kept[i] = cut(args[i]);
        return apply(original, console, kept);
      },
      writable: false, configurable: false, enumerable: true
    });
  }
  // Whether what the engine would report of value is longer than the cap: a primitive by its
  // text, an error by its own message, anything else taken as too long.
  const tooLong = (value) => {
    if (typeof value === 'string') return value.length > chars;
    if (value === null || (typeof value !== 'object' && typeof value !== 'function'))
      return typeof value === 'symbol' ? false : toText(value).length > chars;
    if (!isError(value)) return true;
    const message = ownDescriptor(value, 'message');
    return !message || !('value' in message) || typeof message.value !== 'string' ||
        message.value.length > chars;
  };
  apply(listen, globalThis, ['error', (event) => {
    const message = apply(errorMessage, event, []);
    if (typeof message !== 'string' || message.length > chars) apply(preventDefault, event, []);
  }, true]);
  apply(listen, globalThis, ['unhandledrejection', (event) => {
    if (tooLong(apply(rejectionReason, event, []))) apply(preventDefault, event, []);
  }, true]);
})();
