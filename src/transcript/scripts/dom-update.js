(() => {
  const payload = __QUORVEX_UPDATE_PAYLOAD__;
  // Brings the open page's message container up to date with a freshly written page, touching
  // only what differs, so that playing media and running sticker pages are left alone.
  const findContainer = (doc) =>
    doc.getElementById('transcript') || doc.getElementById('Chat');

  const fresh = new DOMParser().parseFromString(payload.html, 'text/html');
  const target = findContainer(document);
  const source = findContainer(fresh);
  if (!target || !source) throw new Error('Missing transcript container');

  // In the container itself, an element with an id of its own that the new container lacks is
  // not a message: the page's own scripts put it there (a style moves its header into the chat,
  // say). It stays where it is.
  const isMessage = (element) => element.id.startsWith('m-');
  const sourceIDs = new Set(Array.from(source.children, (child) => child.id).filter(Boolean));
  const isPagesOwn = (node) => node.nodeType === Node.ELEMENT_NODE && node.id &&
      !isMessage(node) && !sourceIDs.has(node.id);

  const scroll = window.quorvexScroll;
  if (payload.replaceContainer) {
    // Another chat in the same frame: nothing of the chat before stays (its media and frames, the
    // reaction picker, a selection, the focus), and the reader is left where a new page leaves
    // them: at the search match when there is one, otherwise following the bottom.
    window.quorvexReactions?.closePicker();
    const replacement = document.importNode(source, true);
    // What the page put before the first message stays in front of the messages, the rest after.
    const firstMessage = Array.from(target.children).find(isMessage);
    const pagesOwn = Array.from(target.children).filter(isPagesOwn);
    const inFront = (element) => !firstMessage ||
        (element.compareDocumentPosition(firstMessage) & Node.DOCUMENT_POSITION_FOLLOWING);
    replacement.prepend(...pagesOwn.filter(inFront));
    replacement.append(...pagesOwn.filter((element) => !inFront(element)));
    target.replaceWith(replacement);
    window.getSelection()?.removeAllRanges();
    if (document.activeElement && document.activeElement !== document.body) {
      document.activeElement.blur();
    }
    scroll.restore(null);
    if (payload.searchID) {
      scroll.pause();
      document.getElementById(`m-${payload.searchID}`)?.scrollIntoView({block: 'center'});
    } else {
      scroll.follow();
    }
    return replacement.querySelectorAll('[id^="m-"]').length;
  }

  const wasNearBottom = scroll.nearBottom();
  const position = scroll.capture();

  const compatible = (node, other) =>
    node.nodeType === other.nodeType && node.nodeName === other.nodeName &&
    (node.nodeType !== Node.ELEMENT_NODE || node.id === other.id);

  const synchronise = (node, other, isContainer = false) => {
    if (node.isEqualNode(other)) return;
    if (node.nodeType === Node.TEXT_NODE || node.nodeType === Node.COMMENT_NODE) {
      node.nodeValue = other.nodeValue;
      return;
    }
    if (node.nodeType !== Node.ELEMENT_NODE) return;

    for (const attribute of Array.from(node.attributes)) {
      if (!other.hasAttributeNS(attribute.namespaceURI, attribute.localName)) {
        node.removeAttributeNS(attribute.namespaceURI, attribute.localName);
      }
    }
    for (const attribute of Array.from(other.attributes)) {
      if (node.getAttributeNS(attribute.namespaceURI, attribute.localName) !== attribute.value) {
        node.setAttributeNS(attribute.namespaceURI, attribute.name, attribute.value);
      }
    }

    // Elements with ids (the messages among them) are matched by id, everything else by place.
    const byID = new Map();
    for (const child of Array.from(node.children)) {
      if (child.id) byID.set(child.id, child);
    }
    const wantedIDs = new Set();
    for (const child of Array.from(other.children)) {
      if (child.id) wantedIDs.add(child.id);
    }
    // An element whose id has gone leaves before its followers are matched: otherwise each of
    // them would be moved in front of it, and a moved element is taken out of the page and put
    // back, which reloads the frames inside it (animated stickers restart) and lays it out anew.
    const isGone = (current) => current.nodeType === Node.ELEMENT_NODE && current.id &&
        !wantedIDs.has(current.id);
    const isPages = (current) => isContainer && isPagesOwn(current);
    const dropGoneElements = (from) => {
      let current = from;
      while (current && isGone(current)) {
        const next = current.nextSibling;
        if (!isPages(current)) current.remove();
        current = next;
      }
      return current;
    };
    let cursor = node.firstChild;
    for (const wanted of Array.from(other.childNodes)) {
      cursor = dropGoneElements(cursor);
      const keyed = wanted.nodeType === Node.ELEMENT_NODE && wanted.id;
      const candidate = keyed ? byID.get(wanted.id) ?? null : cursor;
      if (candidate && compatible(candidate, wanted)) {
        if (candidate !== cursor) node.insertBefore(candidate, cursor);
        synchronise(candidate, wanted);
        cursor = candidate.nextSibling;
      } else {
        node.insertBefore(document.importNode(wanted, true), cursor);
      }
    }
    while (cursor) {
      const next = cursor.nextSibling;
      if (!isPages(cursor)) cursor.remove();
      cursor = next;
    }
  };
  synchronise(target, source, true);

  const selected = payload.searchID ? document.getElementById(`m-${payload.searchID}`) : null;
  if (payload.forceScrollToBottom) {
    scroll.follow();
  } else if (selected) {
    scroll.pause();
    selected.scrollIntoView({block: 'center', behavior: 'instant'});
  } else if (wasNearBottom) {
    scroll.follow();
  } else {
    scroll.restore(position);
  }
  return target.querySelectorAll('[id^="m-"]').length;
})();
