// The clipboard is the reader's: a page's scripts neither write it nor read it. In the
// application's world, before anything of the page runs, so these listeners come first: the
// page's own copy, cut and paste listeners never run (they could put their own text on the
// clipboard, or read the reader's), a paste inserts nothing, and a copy or cut that a script asks
// for (document.execCommand) finds nothing selected, so nothing is written. The reader's own copy
// from the keyboard goes ahead with the selection as it is; the app's Copy is made on the app's
// side.
(() => {
  const copyKeys = (event) =>
    ((event.ctrlKey || event.metaKey) && !event.altKey &&
     ['c', 'C', 'x', 'X', 'Insert'].includes(event.key)) ||
    (event.shiftKey && event.key === 'Delete');
  // The reader pressed a copy key in this task.
  let readerCopy = false;
  addEventListener('keydown', (event) => {
    if (!event.isTrusted || !copyKeys(event)) return;
    readerCopy = true;
    setTimeout(() => { readerCopy = false; });
  }, true);
  const guardCopy = (event) => {
    event.stopImmediatePropagation();
    if (readerCopy) {
      readerCopy = false;
      return;
    }
    getSelection()?.removeAllRanges();
  };
  addEventListener('copy', guardCopy, true);
  addEventListener('cut', guardCopy, true);
  addEventListener('paste', (event) => {
    event.stopImmediatePropagation();
    event.preventDefault();
  }, true);
})();
