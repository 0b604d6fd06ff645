// In the page's own world and in each of its frames, before anything of the page runs: no link
// makes a download but by the reader's own click. A click of the reader's on a link that asks
// to be downloaded (an <a> or <area> with a download attribute, in a shadow tree or not) is
// cancelled. A script's click on a link, on anything inside one or on a label of something
// inside one (a label's click is its control's) is cancelled before it is dispatched, since a
// listener of that click may yet ask the link for a download: click() dispatches the click
// cancelled, a click event a script dispatches goes cancelled, or, where it cannot be
// cancelled, not at all. Every other click goes on as before. A frame of the page's own with no
// document of its own gets the door from the frame door. Only the engine's originals are used,
// taken before the page could replace them.
(() => {
  const apply = Reflect.apply;
  const construct = Reflect.construct;
  const defineProperty = Object.defineProperty;
  const describe = Object.getOwnPropertyDescriptor;
  const isFunction = (value) => typeof value === 'function';
  const getter = (prototype, name) => describe(prototype, name).get;
  const install = (realm) => {
    let element;
    try {
      element = realm.HTMLElement.prototype;
      // A door is there already: its click cannot be replaced.
      if (!describe(element, 'click').configurable) return;
    } catch (error) {
      return; // another origin's: none of the page's scripts reach it
    }
    const click = element.click;
    const dispatchEvent = realm.EventTarget.prototype.dispatchEvent;
    const addEventListener = realm.EventTarget.prototype.addEventListener;
    const preventDefault = realm.Event.prototype.preventDefault;
    const composedPath = realm.Event.prototype.composedPath;
    const cancelable = getter(realm.Event.prototype, 'cancelable');
    const ClickEvent = realm.PointerEvent || realm.MouseEvent;
    const type = getter(realm.Event.prototype, 'type');
    const nodeType = getter(realm.Node.prototype, 'nodeType');
    const parentNode = getter(realm.Node.prototype, 'parentNode');
    const localName = getter(realm.Element.prototype, 'localName');
    const hasAttribute = realm.Element.prototype.hasAttribute;
    const host = getter(realm.ShadowRoot.prototype, 'host');
    const attachShadow = realm.Element.prototype.attachShadow;
    const control = getter(realm.HTMLLabelElement.prototype, 'control');
    const elementNode = 1;
    const fragmentNode = 11;
    const kindOf = (value) => {
      try {
        return apply(nodeType, value, []);
      } catch (error) {
        return 0; // not a node: a window, a worker's port, …
      }
    };
    const isLink = (node, attribute) => {
      const name = apply(localName, node, []);
      return (name === 'a' || name === 'area') && apply(hasAttribute, node, [attribute]);
    };
    // Whether node is a link with the attribute or inside one, up through the hosts of its
    // shadow trees.
    const inLink = (node, attribute) => {
      for (let kind = kindOf(node); kind; kind = kindOf(node)) {
        if (kind === elementNode && isLink(node, attribute)) return true;
        if (kind === fragmentNode) {
          try {
            node = apply(host, node, []);
            continue;
          } catch (error) {
            return false; // a fragment of no shadow tree
          }
        }
        node = apply(parentNode, node, []);
      }
      return false;
    };
    // Whether a click on target would reach a link: target is one, is inside one, or is a label
    // whose control is (a label's click is its control's).
    const reachesLink = (target) => {
      if (inLink(target, 'href')) return true;
      try {
        const labelled = apply(control, target, []);
        return !!labelled && inLink(labelled, 'href');
      } catch (error) {
        return false; // not a label
      }
    };
    const cancelDownloadClicks = (event) => {
      const path = apply(composedPath, event, []);
      for (let i = 0; i < path.length; ++i) {
        if (kindOf(path[i]) === elementNode && isLink(path[i], 'download')) {
          apply(preventDefault, event, []);
          return;
        }
      }
    };
    const fix = (prototype, name, value) =>
      defineProperty(prototype, name, {value, writable: false, configurable: false});
    // A script's click that would reach a link is dispatched cancelled from the start: a
    // listener of the click itself may yet ask the link for a download.
    fix(element, 'click', {click() {
      if (!reachesLink(this)) return apply(click, this, []);
      const event = construct(ClickEvent, ['click', {bubbles: true, cancelable: true, composed: true}]);
      apply(preventDefault, event, []);
      apply(dispatchEvent, this, [event]);
    }}.click);
    fix(realm.EventTarget.prototype, 'dispatchEvent', {dispatchEvent(event) {
      if (apply(type, event, []) === 'click' && reachesLink(this)) {
        if (!apply(cancelable, event, [])) return false;
        apply(preventDefault, event, []);
      }
      return apply(dispatchEvent, this, [event]);
    }}.dispatchEvent);
    // First of all listeners on the window, and on each shadow root as it is made: the path seen
    // from there holds every node of a closed tree too.
    apply(addEventListener, realm, ['click', cancelDownloadClicks, true]);
    if (isFunction(attachShadow)) {
      fix(realm.Element.prototype, 'attachShadow', {attachShadow(...args) {
        const root = apply(attachShadow, this, args);
        apply(addEventListener, root, ['click', cancelDownloadClicks, true]);
        return root;
      }}.attachShadow);
    }
  };
  install(self);
})();
