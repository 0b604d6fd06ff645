// In the page's own world and in each of its frames, before anything of the page runs: what the
// page says on its console crosses to the application whole, so each message is cut here first,
// to so many arguments of so many characters each. Uncaught errors and rejections whose text is
// longer are not reported at all. The console keeps these functions for good.
(() => {
  const chars = __QUORVEX_CONSOLE_CHARS__;
  const parts = __QUORVEX_CONSOLE_PARTS__;
  const cut = (value) => {
    if (typeof value === 'string') return value.length > chars ? value.slice(0, chars) : value;
    if (value === null || (typeof value !== 'object' && typeof value !== 'function')) return value;
    try {
      const text = String(value);
      return text.length > chars ? text.slice(0, chars) : value;
    } catch (error) {
      return '[object]';
    }
  };
  for (const name of Object.keys(console)) {
    const original = console[name];
    if (typeof original !== 'function') continue;
    Object.defineProperty(console, name, {
      value: function(...args) { return original.apply(console, args.slice(0, parts).map(cut)); },
      writable: false, configurable: false, enumerable: true
    });
  }
  const tooLong = (value) => {
    try { return String(value).length > chars; } catch (error) { return true; }
  };
  addEventListener('error', (event) => { if (tooLong(event.message)) event.preventDefault(); }, true);
  addEventListener('unhandledrejection', (event) => {
    if (tooLong(event.reason)) event.preventDefault();
  }, true);
})();
