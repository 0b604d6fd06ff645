// In the page's own world and in each of its frames, before anything of the page runs: the data
// of every Blob the page makes (a Blob or File constructed, a slice, a response's or a canvas's
// read as one, the files of a form read from a response) is held by the application, not by the
// page's process. What each frame's Blobs were made of is counted as they are made and never less:
// the engine gives the data back only once the page's process ends, whatever the page kept, and
// by whatever means (object addresses, messages, ports). The count is told to the application as
// a console line that begins with the page's own token (which nothing of the page can read), at
// once when it has grown by __QUORVEX_STEP__ bytes since it was last told, else soon after. A
// frame whose Blobs came to more than the app lets a page hold makes no more of them: the page is
// ended once the app has read the count, and the Blobs it would make meanwhile are never made. A
// frame of the page's own with no document of its own, or given an empty document anew, gets the
// door from the frame door. The page has no workers (its policy refuses them).
// Only the engine's originals are used, taken before the page could replace them.
(() => {
  const token = '__QUORVEX_BLOB_TOKEN__';
  const step = __QUORVEX_STEP__;
  const budget = __QUORVEX_BUDGET__;
  const global = self;
  const log = console;
  const say = log.debug;
  const math = Math;
  const apply = Reflect.apply;
  const construct = Reflect.construct;
  const defineProperty = Object.defineProperty;
  const describe = Object.getOwnPropertyDescriptor;
  const random = Math.random;
  const later = global.setTimeout;
  const then = Promise.prototype.then;
  const isFunction = (value) => typeof value === 'function';
  const install = (realm) => {
    let Original;
    try {
      Original = realm.Blob;
      // A door is there already: its Blob cannot be replaced.
      if (!isFunction(Original) || !describe(realm, 'Blob').configurable) return;
    } catch (error) {
      return; // another origin's: none of the page's scripts reach it
    }
    const frame = __QUORVEX_BLOB_FRAME__;
    const size = describe(Original.prototype, 'size').get;
    let held = 0;
    let told = 0;
    let telling = false;
    const tell = () => {
      telling = false;
      if (held === told) return;
      told = held;
      apply(say, log, [token + ':' + frame + ':' + held]);
    };
    const soon = () => {
      if (telling) return;
      telling = true;
      apply(later, global, [tell, 0]);
    };
    const count = (blob) => {
      const bytes = apply(size, blob, []);
      if (!bytes) return blob;
      held += bytes;
      if (held - told >= step) tell();
      else soon();
      return blob;
    };
    const room = (name) => {
      if (held > budget) throw new RangeError("Failed to construct '" + name + "': Out of memory");
    };
    const door = (Made, name) => {
      function Counted(...parts) {
        if (!new.target) throw new TypeError("Failed to construct '" + name + "': Please use the 'new' operator");
        room(name);
        return count(construct(Made, parts, new.target));
      }
      Counted.prototype = Made.prototype;
      defineProperty(Made.prototype, 'constructor', {value: Counted, writable: true, configurable: true});
      defineProperty(realm, name, {value: Counted, writable: false, configurable: false});
    };
    const madeBy = (prototype, name, made) => {
      const original = prototype && prototype[name];
      if (!isFunction(original)) return;
      defineProperty(prototype, name, {writable: false, configurable: false, value: made(original)});
    };
    const readAsBlob = (original) => ({blob(...args) {
      return apply(then, apply(original, this, args), [count]);
    }}).blob;
    const File = realm.File;
    door(Original, 'Blob');
    if (isFunction(File)) door(File, 'File');
    madeBy(realm.Response && realm.Response.prototype, 'blob', readAsBlob);
    madeBy(realm.Request && realm.Request.prototype, 'blob', readAsBlob);
    madeBy(realm.OffscreenCanvas && realm.OffscreenCanvas.prototype, 'convertToBlob',
           (original) => ({convertToBlob(...args) {
             return apply(then, apply(original, this, args), [count]);
           }}).convertToBlob);
    madeBy(realm.HTMLCanvasElement && realm.HTMLCanvasElement.prototype, 'toBlob',
           (original) => ({toBlob(callback, type, quality) {
             return apply(original, this, [(blob) => {
               if (blob) count(blob);
               if (isFunction(callback)) callback(blob);
             }, type, quality]);
           }}).toBlob);
    // A slice may hold a copy of the bytes it was cut from.
    madeBy(Original.prototype, 'slice', (original) => ({slice(...args) {
      room('Blob');
      return count(apply(original, this, args));
    }}).slice);
    // A form read from a response holds a file for each of its file parts.
    const FormData = realm.FormData;
    const formEach = FormData && FormData.prototype.forEach;
    const readAsForm = (original) => ({formData(...args) {
      return apply(then, apply(original, this, args), [(form) => {
        apply(formEach, form, [(value) => {
          if (value !== null && typeof value === 'object') count(value);
        }]);
        return form;
      }]);
    }}).formData;
    if (isFunction(formEach)) {
      madeBy(realm.Response && realm.Response.prototype, 'formData', readAsForm);
      madeBy(realm.Request && realm.Request.prototype, 'formData', readAsForm);
    }
  };
  install(global);
})();
