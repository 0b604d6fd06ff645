// In each world, first of that world's scripts in every frame: the one place that reaches the
// frames of this frame's document. A frame's first document (a frame put in without an address,
// or before its first document arrives) and an empty document a frame is given anew (navigated
// to about:blank, or opened again) get none of the scripts the engine puts in each document, yet
// the page reaches their windows. So this door runs itself and this world's guards (guards) in
// each such window before the page can reach it:
// - as a script puts a frame in the page (the insertion's own event, dispatched before the
//   insertion returns, in a shadow tree too), and for frames the parser puts in, before the
//   page's next script runs (a mutation observer of the document and of each shadow root, which
//   also stands in should the engine no longer tell of insertions as they happen);
// - as a frame loads (a frame given an empty document anew, whose load its element tells the
//   document before any script of the page can reach it);
// - whenever a script reaches a frame's window or document through its element;
// - as this document is opened again, which takes away every listener of the document and its
//   window (they are put back before anything is written), whichever realm's open() was called.
// Each window is given them once (a mark of this world on it says so, set by the door wherever it
// runs, given by the engine or by this door); a window whose eval is no longer the engine's own
// was reached first, and is given nothing. Only the engine's originals are used, taken before the
// page could replace them.
(function door(guards) {
  const apply = Reflect.apply;
  const defineProperty = Object.defineProperty;
  const describe = Object.getOwnPropertyDescriptor;
  const functionText = Function.prototype.toString;
  const stringify = JSON.stringify;
  const isFunction = (value) => typeof value === 'function';
  const getter = (prototype, name) => describe(prototype, name).get;
  const realm = self;
  const document = realm.document;
  if (!document) return; // a worker's: it has no frames
  const mark = '__quorvexFrameDoor';
  const source = '(' + apply(functionText, door, []) + ')(' + apply(stringify, JSON, [guards]) +
                 ');\n' + guards;
  const nativeEval = 'function eval() { [native code] }';
  const listen = realm.EventTarget.prototype.addEventListener;
  const observe = realm.MutationObserver.prototype.observe;
  const length = getter(realm, 'length');
  const defaultView = getter(realm.Document.prototype, 'defaultView');
  const readyState = getter(realm.Document.prototype, 'readyState');
  // What puts this door's listeners back, once its document was opened again.
  const armOf = (inner) => {
    try {
      const own = describe(inner, mark);
      return own && isFunction(own.value) ? own.value : null;
    } catch (error) {
      return null; // another origin's
    }
  };
  const reach = (inner) => {
    if (!inner || armOf(inner)) return;
    // A frame of another origin is out of the page's reach (and of this script's).
    try {
      const evaluate = inner.eval;
      if (apply(functionText, evaluate, []) === nativeEval) apply(evaluate, inner, [source]);
    } catch (error) {
    }
  };
  // Indexed, not iterated: the page may have replaced the iterators by now. A frame in a shadow
  // tree is one of the window's frames as much.
  const frames = () => {
    const count = apply(length, realm, []);
    for (let i = 0; i < count; ++i) reach(realm[i]);
  };
  const observer = new realm.MutationObserver(frames);
  // A frame's load is told to its element and the document (or its shadow root), never to the
  // window; insertions in shadow trees too reach the window.
  const watch = (root) => {
    apply(listen, root, ['load', frames, true]);
    apply(observe, observer, [root, {childList: true, subtree: true}]);
  };
  const arm = () => {
    apply(listen, realm, ['DOMNodeInserted', frames, true]);
    watch(document);
  };
  defineProperty(realm, mark, {value: arm, writable: false, configurable: false});
  arm();
  // Put back after an opening by whichever realm's open() or write(): the listeners of the
  // document's own door (once it has one), then its frames reached. Left configurable for the
  // document open door, which follows, to refuse openings of parsed documents on top of these.
  const proto = realm.Document.prototype;
  const open = proto.open;
  const again = (opened) => {
    const rearm = armOf(apply(defaultView, opened, []));
    if (rearm) rearm();
    frames();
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
  // Frames in shadow trees, as each shadow root is made. Left configurable for the doors that
  // follow to stand in front of this one.
  const attachShadow = realm.Element.prototype.attachShadow;
  if (isFunction(attachShadow)) {
    defineProperty(realm.Element.prototype, 'attachShadow', {writable: true, configurable: true,
      value: {attachShadow(...args) {
        const root = apply(attachShadow, this, args);
        watch(root);
        return root;
      }}.attachShadow});
  }
  const owners = [realm.HTMLIFrameElement, realm.HTMLFrameElement, realm.HTMLObjectElement];
  const names = ['contentWindow', 'contentDocument'];
  for (let o = 0; o < owners.length; ++o) {
    if (!isFunction(owners[o])) continue;
    const prototype = owners[o].prototype;
    const contentWindow = getter(prototype, 'contentWindow');
    for (let n = 0; n < names.length; ++n) {
      const name = names[n];
      const original = getter(prototype, name);
      defineProperty(prototype, name, {configurable: false, enumerable: true,
        get: {[name]() {
          reach(apply(contentWindow, this, []));
          return apply(original, this, []);
        }}[name]});
    }
  }
  // Frames already in the document (an empty frame's own, written before it was reached).
  frames();
})(__QUORVEX_FRAME_GUARDS__);
