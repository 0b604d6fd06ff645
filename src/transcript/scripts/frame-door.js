// In each world the guards stand in, in every frame, after that world's guards: a frame's first
// document (a frame put in without an address, or before its first document arrives) gets none of
// the guards the engine puts in each document, yet the page reaches its window as soon as the
// frame is in the page. So this world's guards, and this door, run in each such window before the
// page can reach it: as a script puts the frame in (the insertion's own event, dispatched before
// the insertion returns), and for frames the parser puts in, before the page's next script runs.
// A window whose eval is no longer the engine's own was reached first, and is given nothing.
(function door(guards) {
  const apply = Reflect.apply;
  const ownDescriptor = Object.getOwnPropertyDescriptor;
  const functionText = Function.prototype.toString;
  const stringify = JSON.stringify;
  const listen = EventTarget.prototype.addEventListener;
  const target = ownDescriptor(Event.prototype, 'target').get;
  const nodeType = ownDescriptor(Node.prototype, 'nodeType').get;
  const addedNodes = ownDescriptor(MutationRecord.prototype, 'addedNodes').get;
  const listLength = ownDescriptor(NodeList.prototype, 'length').get;
  const listItem = NodeList.prototype.item;
  const matches = Element.prototype.matches;
  const elementQuery = Element.prototype.querySelectorAll;
  const fragmentQuery = DocumentFragment.prototype.querySelectorAll;
  const observe = MutationObserver.prototype.observe;
  const has = WeakSet.prototype.has;
  const add = WeakSet.prototype.add;
  const kinds = [HTMLIFrameElement, HTMLFrameElement, HTMLObjectElement];
  const windows = [];
  for (let i = 0; i < kinds.length; ++i)
    windows[i] = ownDescriptor(kinds[i].prototype, 'contentWindow').get;
  const source =
      guards + '\n(' + apply(functionText, door, []) + ')(' + apply(stringify, JSON, [guards]) + ');';
  const nativeEval = 'function eval() { [native code] }';
  const guarded = new WeakSet();
  const frames = 'iframe, frame, object';
  const guard = (frame) => {
    let inner = null;
    for (let i = 0; i < windows.length && !inner; ++i) {
      try {
        inner = apply(windows[i], frame, []);
      } catch (error) {
      }
    }
    if (!inner || apply(has, guarded, [inner])) return;
    apply(add, guarded, [inner]);
    // A frame of another origin is out of the page's reach (and of this script's).
    try {
      const evaluate = inner.eval;
      if (apply(functionText, evaluate, []) === nativeEval) apply(evaluate, inner, [source]);
    } catch (error) {
    }
  };
  const each = (list, step) => {
    const length = apply(listLength, list, []);
    for (let i = 0; i < length; ++i) step(apply(listItem, list, [i]));
  };
  const guardWithin = (node) => {
    const type = apply(nodeType, node, []);
    if (type === 1) {
      if (apply(matches, node, [frames])) guard(node);
      each(apply(elementQuery, node, [frames]), guard);
    } else if (type === 11) {
      each(apply(fragmentQuery, node, [frames]), guard);
    }
  };
  apply(listen, window, ['DOMNodeInserted', (event) => guardWithin(apply(target, event, [])), true]);
  apply(observe, new MutationObserver((records) => {
    for (let i = 0; i < records.length; ++i) each(apply(addedNodes, records[i], []), guardWithin);
  }), [document, {childList: true, subtree: true}]);
})(__QUORVEX_FRAME_GUARDS__);
