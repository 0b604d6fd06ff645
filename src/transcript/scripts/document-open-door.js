// In the page's own world and in each of its frames, before anything of the page runs: a
// document once parsed is never opened anew. document.open() (and a write after the parse,
// which opens the document first) would take away every listener of the document and its
// window, the application's guards among them; here it does nothing. A write during the parse
// goes on as written. No realm of the page gets a window: window.open returns none, with the
// reader's click too (the engine makes one then, whose realm the page would reach at once, before
// the app refuses it). The document's history keeps no state a script gives it: the engine copies
// each whole to the application's main thread (a state of megabytes costs it hundreds of
// milliseconds), and the page's entries go at every load anyway; the address changes as asked.
(() => {
  const apply = Reflect.apply;
  const defineProperty = Object.defineProperty;
  const readyState = Object.getOwnPropertyDescriptor(Document.prototype, 'readyState').get;
  const proto = Document.prototype;
  const fix = (name, value) => {
    try {
      defineProperty(proto, name, {value, writable: false, configurable: false});
    } catch (error) {
    }
  };
  const open = proto.open;
  const write = proto.write;
  const writeln = proto.writeln;
  const parsing = (document) => apply(readyState, document, []) === 'loading';
  // open() with three arguments opens a window, not the document: refused alike.
  fix('open', function() { return parsing(this) ? apply(open, this, []) : this; });
  fix('write', function(...text) { if (parsing(this)) apply(write, this, text); });
  fix('writeln', function(...text) { if (parsing(this)) apply(writeln, this, text); });
  const history = self.History && History.prototype;
  for (const name of ['pushState', 'replaceState']) {
    const original = history && history[name];
    if (typeof original !== 'function') continue;
    try {
      defineProperty(history, name, {value: {[name](state, title, url) {
        return apply(original, this, [null, title, url]);
      }}[name], writable: false, configurable: false});
    } catch (error) {
    }
  }
  try {
    defineProperty(self, 'open', {value: {open() { return null; }}.open, writable: false,
                                  configurable: false});
  } catch (error) {
  }
})();
