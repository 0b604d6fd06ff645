// In the page's own world and in each of its frames, before anything of the page runs: the data
// of every Blob the page makes (a Blob or File constructed, a response's or a canvas's read as
// one) is held by the application, not by the page's process. What each frame's Blobs hold,
// counted where they are made and less what the engine has collected, is told to the application
// as a console line that begins with the page's own token (which nothing of the page can read),
// at once when it has grown by __QUORVEX_STEP__ bytes since it was last told, else soon after.
// A frame of the page's own with no document of its own, or given an empty document anew, gets
// the door from the frame door. In a worker (which the worker door starts with this door, by a
// name of the worker door's choosing) it counts the worker's Blobs the same way, and tells of
// the worker's end as it closes itself (the worker door tells of its termination).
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
  const getPrototypeOf = Object.getPrototypeOf;
  const random = Math.random;
  const later = global.setTimeout;
  const Registry = global.FinalizationRegistry;
  const register = Registry.prototype.register;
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
    let ended = false;
    const tell = () => {
      telling = false;
      if (ended || held === told) return;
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
    // The Blobs a value holds (at any depth of its arrays, objects, maps and sets) are counted
    // here too: a Blob that crossed from another frame or worker, or was cloned here, is held
    // anew, and may outlive the one it was made from and its count. A value no script made (a
    // message's, a clone's) has no accessors or proxies of the page's.
    const isView = ArrayBuffer.isView;
    const bufferLength = describe(ArrayBuffer.prototype, 'byteLength').get;
    const mapEach = Map.prototype.forEach;
    const setEach = Set.prototype.forEach;
    const ownKeys = Reflect.ownKeys;
    const seenOf = WeakSet.prototype.has;
    const see = WeakSet.prototype.add;
    const Seen = WeakSet;
    const hasOwn = Object.prototype.hasOwnProperty;
    const brandedBy = (getter, value) => {
      try {
        apply(getter, value, []);
        return true;
      } catch (error) {
        return false;
      }
    };
    const countWithin = (value) => {
      const seen = construct(Seen, []);
      const left = [value];
      let at = 1;
      // Defined, not assigned: no setter of the page's on the arrays' prototype is called.
      const keep = (each) => {
        defineProperty(left, at++, {value: each, writable: true, enumerable: true, configurable: true});
      };
      while (at > 0) {
        const each = left[--at];
        if (each === null || (typeof each !== 'object' && typeof each !== 'function')) continue;
        if (apply(seenOf, seen, [each])) continue;
        apply(see, seen, [each]);
        if (brandedBy(size, each)) {
          count(each);
          continue;
        }
        if (apply(isView, ArrayBuffer, [each]) || brandedBy(bufferLength, each)) continue;
        try {
          apply(mapEach, each, [(item, key) => { keep(key); keep(item); }]);
          continue;
        } catch (error) {
        }
        try {
          apply(setEach, each, [keep]);
          continue;
        } catch (error) {
        }
        const keys = apply(ownKeys, Reflect, [each]);
        for (let i = 0; i < keys.length; ++i) {
          const own = describe(each, keys[i]);
          if (own && apply(hasOwn, own, ['value'])) keep(own.value);
        }
      }
      return value;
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
    // A worker that closes itself takes its Blobs with it: what it told goes at once (the worker
    // ends with the task that closed it).
    // A slice holds the bytes it was cut from; a clone what it was made of; a message what its
    // sender gave it, as read (once for each message the engine delivered).
    madeBy(Original.prototype, 'slice', (original) => ({slice(...args) {
      return count(apply(original, this, args));
    }}).slice);
    const structuredClone = realm.structuredClone;
    if (isFunction(structuredClone)) {
      defineProperty(realm, 'structuredClone', {writable: false, configurable: false,
        value: {structuredClone(...args) {
          return countWithin(apply(structuredClone, realm, args));
        }}.structuredClone});
    }
    const Message = realm.MessageEvent;
    if (isFunction(Message)) {
      const dataOf = describe(Message.prototype, 'data').get;
      const read = construct(Seen, []);
      defineProperty(Message.prototype, 'data', {configurable: false, enumerable: true,
        get: {data() {
          const value = apply(dataOf, this, []);
          if (!apply(seenOf, read, [this])) {
            apply(see, read, [this]);
            const trusted = describe(this, 'isTrusted');
            if (trusted && apply(trusted.get, this, [])) countWithin(value);
          }
          return value;
        }}.data});
    }
    // Told first: a worker that closed says nothing more.
    if (isFunction(realm.DedicatedWorkerGlobalScope)) {
      let holder = realm;
      while (holder && !describe(holder, 'close')) holder = getPrototypeOf(holder);
      const close = holder && holder.close;
      if (isFunction(close)) {
        defineProperty(holder, 'close', {writable: false, configurable: false,
          value: {close() {
            if (!ended) {
              ended = true;
              apply(say, log, [token + ':' + frame + ':-1']);
            }
            return apply(close, this, []);
          }}.close});
      }
    }
  };
  install(global);
})();
