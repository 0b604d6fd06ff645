// Keeps the transcript at its bottom while the reader follows the conversation, and lets the
// application save and restore the reading position around changes of the page. Every DOM
// update carries this text too, so it installs itself only once per page.
(() => {
  if (window.quorvexScroll) return;

  // Within this distance of the bottom the reader counts as following.
  const nearBottomDistance = 48;
  const scrollingOverflow = new Set(['auto', 'scroll', 'overlay']);
  const stopKeys = new Set(['ArrowUp', 'PageUp', 'Home']);

  const container = () =>
    document.getElementById('transcript') || document.getElementById('Chat');
  // The app's own container is a block of the document that grows with its messages: its size
  // tells every change of theirs. An installed style's may keep a size of its own (scrolling
  // itself, or its messages laid out beyond it), so each of its messages is watched too.
  const watchesMessages = (messages) => messages && messages.id !== 'transcript';

  // Installed styles may scroll an element of their own instead of the document.
  const root = () => {
    const top = document.documentElement;
    for (let node = container(); node && node !== document.body && node !== top;
         node = node.parentElement) {
      if (scrollingOverflow.has(getComputedStyle(node).overflowY) && node.clientHeight > 0 &&
          node.clientHeight < node.scrollHeight) {
        return node;
      }
    }
    return document.scrollingElement || top;
  };
  const isDocumentRoot = (element) =>
    element === document.scrollingElement || element === document.documentElement;

  const nearBottom = () => {
    const element = root();
    return element.scrollHeight - element.clientHeight - element.scrollTop <= nearBottomDistance;
  };

  let following = false;
  let pendingFollow = null;
  let lastTop = root().scrollTop;

  // 'instant' also where the page's style asks for smooth scrolling.
  const scrollRootTo = (top) => {
    const element = root();
    element.scrollTo({top, behavior: 'instant'});
    lastTop = element.scrollTop;
  };
  const scrollToBottom = () => scrollRootTo(root().scrollHeight);

  // Where the root stands now: a move up is the reader's and stops following, the bottom starts
  // it again.
  const noteScroll = () => {
    const element = root();
    const top = element.scrollTop;
    if (top < lastTop - 1) following = false;
    if (nearBottom()) following = true;
    lastTop = top;
  };

  const scheduleFollow = () => {
    if (!following || pendingFollow !== null) return;
    pendingFollow = setTimeout(() => {
      pendingFollow = null;
      // The page reports a scroll only with its next frame: one the reader made since is taken
      // into account before the bottom is followed, or it would be undone.
      noteScroll();
      if (following) scrollToBottom();
    }, 0);
  };

  // Anything that can change the height of the content: the page's frame, the scrolling root,
  // the container and each of its messages.
  const watched = new Set();
  const resizeObserver = new ResizeObserver(scheduleFollow);
  // The container and the scrolling root last watched.
  let watchedContainer = null;
  let watchedRoot = null;
  const updateWatched = () => {
    watchedRoot = root();
    const wanted = new Set([document.documentElement, document.body, watchedRoot]);
    const messages = container();
    watchedContainer = messages;
    if (messages) {
      wanted.add(messages);
      if (watchesMessages(messages)) {
        for (const child of messages.children) wanted.add(child);
      }
    }
    wanted.delete(null);
    for (const element of watched) {
      if (!wanted.has(element)) {
        resizeObserver.unobserve(element);
        watched.delete(element);
      }
    }
    for (const element of wanted) {
      if (!watched.has(element)) {
        resizeObserver.observe(element);
        watched.add(element);
      }
    }
  };
  updateWatched();

  // Messages that came into or left the container are watched or let go alone, so that a new
  // message costs one message however many are shown; any other change of the page's children
  // looks at all of them again.
  const watchChanged = (records) => {
    const messages = container();
    if (messages !== watchedContainer || root() !== watchedRoot) {
      updateWatched();
      return;
    }
    for (const record of records) {
      if (record.type !== 'childList') continue;
      if (record.target !== messages || !watchesMessages(messages)) {
        if (messages && messages.contains(record.target)) continue;
        updateWatched();
        return;
      }
      for (const node of record.removedNodes) {
        if (watched.has(node) && node.parentNode !== messages) {
          resizeObserver.unobserve(node);
          watched.delete(node);
        }
      }
      for (const node of record.addedNodes) {
        if (node.nodeType === Node.ELEMENT_NODE && node.parentNode === messages &&
            !watched.has(node)) {
          resizeObserver.observe(node);
          watched.add(node);
        }
      }
    }
  };

  // The reaction picker is not content: following for it would scroll the page, and a scroll
  // closes the picker the moment it opens.
  const inPicker = (node) => {
    const element = node instanceof Element ? node : node.parentElement;
    return !!element?.closest('#quorvex-reaction-picker');
  };
  const changesContent = (record) =>
    !inPicker(record.target) &&
    (record.type !== 'childList' ||
     ![...record.addedNodes, ...record.removedNodes].every(inPicker));

  if (document.body) {
    new MutationObserver((records) => {
      const changes = records.filter(changesContent);
      if (changes.length === 0) return;
      if (changes.some((record) => record.type === 'childList')) watchChanged(changes);
      scheduleFollow();
    }).observe(document.body, {childList: true, subtree: true, characterData: true,
                               attributes: true});
  }
  document.addEventListener('load', scheduleFollow, true);
  document.addEventListener('loadedmetadata', scheduleFollow, true);
  window.addEventListener('resize', scheduleFollow);
  document.fonts?.ready.then(scheduleFollow);

  window.addEventListener('wheel', (event) => {
    if (event.deltaY < 0) following = false;
  }, {capture: true, passive: true});
  window.addEventListener('keydown', (event) => {
    if (stopKeys.has(event.key) || (event.key === ' ' && event.shiftKey)) following = false;
  }, true);
  // Scroll events of elements do not bubble: the capture phase sees the root's as well.
  document.addEventListener('scroll', (event) => {
    const element = root();
    if (event.target !== document && event.target !== element) return;
    noteScroll();
  }, true);

  // The top edge of the visible part of the root, in viewport coordinates.
  const rootTop = (element) => (isDocumentRoot(element) ? 0 : element.getBoundingClientRect().top);

  window.quorvexScroll = {
    root,
    nearBottom,
    follow() {
      following = true;
      scrollToBottom();
      scheduleFollow();
    },
    pause() {
      following = false;
    },
    capture() {
      const element = root();
      const top = rootTop(element);
      const messages = container();
      const candidates = messages ? messages.querySelectorAll('[id^="m-"]') : [];
      for (const message of candidates) {
        const bounds = message.getBoundingClientRect();
        if (bounds.bottom > top) return {top: element.scrollTop, id: message.id, offset: bounds.top};
      }
      return {top: element.scrollTop, id: null, offset: 0};
    },
    restore(position) {
      following = false;
      const message = position?.id ? document.getElementById(position.id) : null;
      if (message) {
        const element = root();
        scrollRootTo(element.scrollTop + message.getBoundingClientRect().top - position.offset);
      } else {
        scrollRootTo(position?.top ?? 0);
      }
    },
  };
})();
