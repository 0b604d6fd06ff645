// In the page's own world and in each of its frames, before anything of the page runs: the data
// of every Blob the page makes (a Blob or File constructed, a response's or a canvas's read as
// one) is held by the application, not by the page's process. What each frame's Blobs hold,
// counted where they are made and less what the engine has collected, is told to the application
// as a console line that begins with the page's own token (which nothing of the page can read),
// at once when it has grown by __QUORVEX_STEP__ bytes since it was last told, else soon after.
// A frame of the page's own with no document of its own (an empty frame, which the engine runs
// no script of the app's in) gets the same door the moment it is put in the page or reached, or
// given an empty document anew (navigated to one, or its document opened again). In a worker
// (which the worker door starts with this door) it counts the worker's Blobs the same way.
// Only the engine's originals are used, taken before the page could replace them.
(() => {
  const token = '__QUORVEX_BLOB_TOKEN__';
  const step = __QUORVEX_STEP__;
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
  const Registry = global.FinalizationRegistry;
  const register = Registry.prototype.register;
  const then = Promise.prototype.then;
  const isFunction = (value) => typeof value === 'function';
  // Each document the door watches, with what puts its watch back once it was opened anew.
  const watched = new WeakMap();
  const watchOf = WeakMap.prototype.get;
  const watchAs = WeakMap.prototype.set;
  const install = (realm) => {
    let Original;
    try {
      Original = realm.Blob;
      // A door is there already: its Blob cannot be replaced.
      if (!isFunction(Original) || !describe(realm, 'Blob').configurable) return;
    } catch (error) {
      return; // another origin's: none of the page's scripts reach it
    }
    const frame = '' + apply(random, math, []);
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
    const collected = new Registry((bytes) => {
      held -= bytes;
      soon();
    });
    const count = (blob) => {
      const bytes = apply(size, blob, []);
      if (!bytes) return blob;
      held += bytes;
      apply(register, collected, [blob, bytes]);
      if (held - told >= step) tell();
      else soon();
      return blob;
    };
    const door = (Made, name) => {
      function Counted(...parts) {
        if (!new.target) throw new TypeError("Failed to construct '" + name + "': Please use the 'new' operator");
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
    if (!realm.document) return; // a worker's: it has no frames
    // The frames of this realm's document: each empty one gets its door as it is put in the page
    // (the engine tells of it before the script that put it there goes on), as it loads (a frame
    // given an empty document anew, whose load its element tells of before any script of the page
    // can reach it), and whenever a script reaches its window or document through its element.
    const length = describe(realm, 'length').get;
    const frames = () => {
      const count = apply(length, realm, []);
      for (let i = 0; i < count; ++i) install(realm[i]);
    };
    const listen = realm.EventTarget.prototype.addEventListener;
    const document = realm.document;
    const arm = () => {
      apply(listen, realm, ['DOMNodeInserted', frames, true]);
      apply(listen, realm, ['load', frames, true]);
      // A frame's load is told to its element and the document, never to the window.
      apply(listen, document, ['load', frames, true]);
    };
    arm();
    apply(watchAs, watched, [document, () => {
      arm();
      frames();
    }]);
    // Opening a document again (or writing to it once it is closed, which opens it first) takes
    // away every listener of the document and its window: they are put back before anything is
    // written, and the frames it holds get their doors, whichever realm's open() the page called
    // on it. In a frame whose scripts run, the document open door refuses both once the document
    // is parsed, and calls these while it is parsed.
    const proto = realm.Document && realm.Document.prototype;
    if (proto) {
      const open = proto.open;
      const readyState = describe(proto, 'readyState').get;
      const again = (document) => {
        const watch = apply(watchOf, watched, [document]);
        if (watch) watch();
      };
      const reopens = (name) => {
        const original = proto[name];
        const opens = name === 'open';
        try {
          defineProperty(proto, name, {writable: true, configurable: true,
            value: {[name](...args) {
              if (!opens && apply(readyState, this, []) !== 'loading') {
                apply(open, this, []);
                again(this);
              }
              try {
                return apply(original, this, args);
              } finally {
                again(this);
              }
            }}[name]});
        } catch (error) {
          // another door holds it already
        }
      };
      reopens('open');
      reopens('write');
      reopens('writeln');
    }
    // Indexed, not iterated: the page may have replaced the iterators by now.
    const owners = [realm.HTMLIFrameElement, realm.HTMLFrameElement, realm.HTMLObjectElement];
    const names = ['contentWindow', 'contentDocument'];
    for (let o = 0; o < owners.length; ++o) {
      const owner = owners[o];
      if (!isFunction(owner)) continue;
      const contentWindow = describe(owner.prototype, 'contentWindow').get;
      for (let n = 0; n < names.length; ++n) {
        const name = names[n];
        const original = describe(owner.prototype, name).get;
        defineProperty(owner.prototype, name, {configurable: false, enumerable: true,
          get: {[name]() {
            const inner = apply(contentWindow, this, []);
            if (inner) install(inner);
            return apply(original, this, []);
          }}[name]});
      }
    }
    // Frames already in the document (an empty frame's own, written before it was reached).
    frames();
  };
  install(global);
})();
