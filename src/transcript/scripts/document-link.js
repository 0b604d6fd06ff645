// Document links save their attachment instead of following their "#" target. The listener
// runs in the capture phase so that no page script sees the click first. Only the reader's own
// clicks save: a page script's click() or dispatched event is a click the browser did not make.
(() => {
  document.addEventListener('click', (event) => {
    const target = event.target instanceof Element ? event.target : event.target?.parentElement;
    const link = target?.closest('[data-quorvex-document]');
    if (!link) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    if (!event.isTrusted) return;
    window.webkit?.messageHandlers?.pulse?.postMessage({
      action: 'saveDocument',
      id: link.getAttribute('data-quorvex-document'),
    });
  }, true);
})();
