// In the page's own world and in each of its frames, before anything of the page runs: a worker
// the page starts runs the console cap first, then the page's own script, so that what it says on
// its console is cut in the worker, before it crosses to the application, as the page's own is.
// The page's script is loaded by the address it gave, resolved against the document (a module
// worker imports it).
(() => {
  const Original = self.Worker;
  if (typeof Original !== 'function') return;
  const cap = __QUORVEX_WORKER_CAP__;
  const apply = Reflect.apply;
  const construct = Reflect.construct;
  const toText = String;
  const stringify = JSON.stringify;
  const createObjectURL = URL.createObjectURL;
  const OriginalURL = URL;
  const OriginalBlob = Blob;
  const href = Object.getOwnPropertyDescriptor(URL.prototype, 'href').get;
  const baseURI = Object.getOwnPropertyDescriptor(Node.prototype, 'baseURI').get;
  function Worker(address, options) {
    if (!new.target) throw new TypeError("Failed to construct 'Worker': Please use the 'new' operator");
    const absolute = apply(href, construct(OriginalURL, [toText(address), apply(baseURI, document, [])]), []);
    const module = options !== null && typeof options === 'object' && options.type === 'module';
    const start = module ? 'import ' + stringify(absolute) + ';'
                         : 'importScripts(' + stringify(absolute) + ');';
    const wrapped = apply(createObjectURL, OriginalURL,
        [construct(OriginalBlob, [[cap + '\n' + start], {type: 'text/javascript'}])]);
    return construct(Original, [wrapped, options], new.target);
  }
  Worker.prototype = Original.prototype;
  Object.defineProperty(self, 'Worker', {value: Worker, writable: false, configurable: false});
})();
