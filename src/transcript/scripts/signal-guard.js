// In the application's world of every frame, before anything of the page runs:
// - a navigation the page's scripts ask for (an assignment to location, a history entry pushed or
//   replaced, a link's click) whose address is longer than __QUORVEX_ADDRESS_CAP__ characters is
//   cancelled before its address crosses to the application, which would copy it on its main
//   thread;
// - what the engine's browser side does for the page without telling the application (navigating
//   a frame to a document of its own, following a change of the selection) is counted here and
//   told to the application every __QUORVEX_COUNT_MS__ ms, which charges the page for it.
(() => {
  const cap = __QUORVEX_ADDRESS_CAP__;
  window.navigation?.addEventListener('navigate', (event) => {
    if (event.cancelable && event.destination.url.length > cap) event.preventDefault();
  });
  // In every frame: a frame's counts go to the app through the main frame's bridge, where the
  // frame shares the page's origin (a frame of another origin is counted by its navigations).
  const bridge = () => {
    try {
      return window.top.webkit?.messageHandlers?.__QUORVEX_BRIDGE__;
    } catch (error) {
      return undefined;
    }
  };
  let frames = 0;
  let selections = 0;
  let telling = false;
  const tell = () => {
    if (telling) return;
    telling = true;
    setTimeout(() => {
      telling = false;
      bridge()?.postMessage({action: '__QUORVEX_COUNTS_ACTION__', frames, selections});
      frames = 0;
      selections = 0;
    }, __QUORVEX_COUNT_MS__);
  };
  // A frame put in the page, or given another document to show, is a navigation of a frame. One
  // to an address the app is asked about itself (and charges there); a document of the page's
  // own (srcdoc) or a blank one the engine makes without asking, and is counted here.
  const frameSelector = 'iframe, frame, object, embed';
  const unasked = (frame) => {
    if (frame.hasAttribute('srcdoc')) return true;
    const address = frame.getAttribute(frame.matches('object') ? 'data' : 'src');
    return !address || /^\s*(about|javascript):/i.test(address);
  };
  const count = (frame) => { if (unasked(frame)) ++frames; };
  new MutationObserver((records) => {
    for (const record of records) {
      if (record.type === 'attributes') {
        if (record.target.matches(frameSelector)) count(record.target);
        continue;
      }
      for (const node of record.addedNodes) {
        if (!(node instanceof Element)) continue;
        if (node.matches(frameSelector)) count(node);
        node.querySelectorAll(frameSelector).forEach(count);
      }
    }
    if (frames) tell();
  }).observe(document, {childList: true, subtree: true, attributes: true,
                        attributeFilter: ['src', 'srcdoc', 'data']});
  document.addEventListener('selectionchange', () => {
    ++selections;
    tell();
  }, true);
})();
