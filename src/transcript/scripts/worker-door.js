// In the page's own world and in each of its frames, before anything of the page runs: a worker
// the page starts runs the app's Blob door (which counts what the worker's Blobs hold, as the
// frame's door does) and the console cap first, then the page's own script, so that what it says
// on its console is cut in the worker, before it crosses to the application, as the page's own
// is. The page's script is loaded by the address it gave, resolved against the document (a module
// worker imports it). What starts it is let go of as soon as the worker has it, so that no script
// of the worker can read the door's token back. A worker's end (terminated, or closed by itself)
// is told to the app with the Blob door's token. A worker starts no worker of its own, and the
// page no shared worker (which no frame's console would report): neither has a door.
(() => {
  const Original = self.Worker;
  const refuse = (name) => {
    // A function, not a method: it is called with new, and throws rather than failing to construct.
    const Refused = {[name]: function() {
      throw new DOMException(name + 's are not available to this page', 'SecurityError');
    }}[name];
    if (typeof self[name] === 'function')
      Object.defineProperty(self, name, {value: Refused, writable: false, configurable: false});
  };
  refuse('SharedWorker');
  if (typeof Original !== 'function') return;
  // The worker's start, in two halves around its name for the Blob door.
  const startHead = __QUORVEX_WORKER_START_HEAD__;
  const startTail = __QUORVEX_WORKER_START_TAIL__ + '\n' + '(' + refuse + ")('Worker');\n";
  const token = '__QUORVEX_BLOB_TOKEN__';
  const log = console;
  const say = log.debug;
  const math = Math;
  const random = Math.random;
  const names = new WeakMap();
  const nameOf = WeakMap.prototype.get;
  const nameAs = WeakMap.prototype.set;
  const forget = WeakMap.prototype.delete;
  const terminate = Original.prototype.terminate;
  const apply = Reflect.apply;
  const construct = Reflect.construct;
  const toText = String;
  const stringify = JSON.stringify;
  const createObjectURL = URL.createObjectURL;
  const revokeObjectURL = URL.revokeObjectURL;
  const OriginalURL = URL;
  const OriginalBlob = Blob;
  const href = Object.getOwnPropertyDescriptor(URL.prototype, 'href').get;
  const baseURI = Object.getOwnPropertyDescriptor(Node.prototype, 'baseURI').get;
  function Worker(address, options) {
    if (!new.target) throw new TypeError("Failed to construct 'Worker': Please use the 'new' operator");
    const absolute = apply(href, construct(OriginalURL, [toText(address), apply(baseURI, document, [])]), []);
    const module = options !== null && typeof options === 'object' && options.type === 'module';
    const script = module ? 'import ' + stringify(absolute) + ';'
                          : 'importScripts(' + stringify(absolute) + ');';
    const name = 'worker' + apply(random, math, []);
    const wrapped = apply(createObjectURL, OriginalURL, [construct(OriginalBlob,
        [[startHead + stringify(name) + startTail + script], {type: 'text/javascript'}])]);
    try {
      const worker = construct(Original, [wrapped, options], new.target);
      apply(nameAs, names, [worker, name]);
      return worker;
    } finally {
      apply(revokeObjectURL, OriginalURL, [wrapped]);
    }
  }
  Worker.prototype = Original.prototype;
  // A worker terminated takes its Blobs with it: what it told goes (the app forgets whatever it
  // told before its end that arrives after).
  Object.defineProperty(Original.prototype, 'terminate', {writable: false, configurable: false,
    value: {terminate() {
      apply(terminate, this, []);
      const name = apply(nameOf, names, [this]);
      if (name === undefined) return;
      apply(forget, names, [this]);
      apply(say, log, [token + ':' + name + ':-1']);
    }}.terminate});
  Object.defineProperty(self, 'Worker', {value: Worker, writable: false, configurable: false});
})();
