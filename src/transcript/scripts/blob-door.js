// In the page's own world and in each of its frames, before anything of the page runs: the data
// of every Blob the page makes (a Blob or File constructed, a response's or a canvas's read as
// one) is held by the application, not by the page's process. What this frame's Blobs hold,
// counted where they are made and less what the engine has collected, is told to the application
// as a console line that begins with the page's own token (which nothing of the page can read),
// at once when it has grown by __QUORVEX_STEP__ bytes since it was last told, else soon after.
// Only the engine's originals are used, taken before the page could replace them.
(() => {
  const token = '__QUORVEX_BLOB_TOKEN__';
  const step = __QUORVEX_STEP__;
  const OriginalBlob = self.Blob;
  const OriginalFile = self.File;
  if (typeof OriginalBlob !== 'function') return;
  const say = console.debug;
  const apply = Reflect.apply;
  const construct = Reflect.construct;
  const defineProperty = Object.defineProperty;
  const size = Object.getOwnPropertyDescriptor(OriginalBlob.prototype, 'size').get;
  const later = self.setTimeout;
  const Registry = self.FinalizationRegistry;
  const register = Registry.prototype.register;
  const then = Promise.prototype.then;
  const frame = '' + Math.random();
  let held = 0;
  let told = 0;
  let telling = false;
  const tell = () => {
    telling = false;
    if (held === told) return;
    told = held;
    apply(say, console, [token + ':' + frame + ':' + held]);
  };
  const collected = new Registry((bytes) => {
    held -= bytes;
    if (!telling) {
      telling = true;
      apply(later, self, [tell, 0]);
    }
  });
  const count = (blob) => {
    const bytes = apply(size, blob, []);
    if (!bytes) return blob;
    held += bytes;
    apply(register, collected, [blob, bytes]);
    if (held - told >= step) tell();
    else if (!telling) {
      telling = true;
      apply(later, self, [tell, 0]);
    }
    return blob;
  };
  const door = (Original, name) => {
    function Made(...parts) {
      if (!new.target) throw new TypeError("Failed to construct '" + name + "': Please use the 'new' operator");
      return count(construct(Original, parts, new.target));
    }
    Made.prototype = Original.prototype;
    defineProperty(Original.prototype, 'constructor', {value: Made, writable: true, configurable: true});
    defineProperty(self, name, {value: Made, writable: false, configurable: false});
  };
  door(OriginalBlob, 'Blob');
  if (typeof OriginalFile === 'function') door(OriginalFile, 'File');
  // Blobs the engine makes for the page.
  const madeBy = (prototype, name) => {
    const original = prototype && prototype[name];
    if (typeof original !== 'function') return;
    defineProperty(prototype, name, {writable: false, configurable: false, value: {
      [name](...args) {
        return apply(then, apply(original, this, args), [count]);
      }}[name]});
  };
  madeBy(self.Response && self.Response.prototype, 'blob');
  madeBy(self.Request && self.Request.prototype, 'blob');
  madeBy(self.OffscreenCanvas && self.OffscreenCanvas.prototype, 'convertToBlob');
  const toBlob = self.HTMLCanvasElement && self.HTMLCanvasElement.prototype.toBlob;
  if (typeof toBlob === 'function')
    defineProperty(self.HTMLCanvasElement.prototype, 'toBlob', {writable: false, configurable: false,
      value: {toBlob(callback, ...args) {
        return apply(toBlob, this, [(blob) => {
          if (blob) count(blob);
          if (typeof callback === 'function') callback(blob);
        }, ...args]);
      }}.toBlob});
})();
