(() => {
  const payload = __QUORVEX_UPDATE_PAYLOAD__;
  // Brings the open page's message container up to date with a freshly written page, or with
  // the pieces of it that changed, touching only what differs, so that playing media and running
  // sticker pages are left alone.
  const findContainer = (doc) =>
    doc.getElementById('transcript') || doc.getElementById('Chat');
  const parseContainer = (html) =>
    findContainer(new DOMParser().parseFromString(html, 'text/html'));

  const target = findContainer(document);
  const source = payload.pieces ? null : parseContainer(payload.html);
  if (!target || (!payload.pieces && !source)) throw new Error('Missing transcript container');

  const scroll = window.quorvexScroll;
  // The number of messages in the container, kept for the next update.
  const countMessages = (container, known = null) => {
    const count = known ?? container.querySelectorAll('[id^="m-"]').length;
    window.quorvexMessageCount = {container, count};
    return count;
  };

  const compatible = (node, other) =>
    node.nodeType === other.nodeType && node.nodeName === other.nodeName &&
    (node.nodeType !== Node.ELEMENT_NODE || node.id === other.id);
  const synchronise = (node, other) => {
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

    // Inside a message everything follows the new one. Elements with ids (the messages of a run
    // among them) are matched by id, everything else by place.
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
    const dropGoneElements = (from) => {
      let current = from;
      while (current && isGone(current)) {
        const next = current.nextSibling;
        current.remove();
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
      cursor.remove();
      cursor = next;
    }
  };


  // What the reader sees after the change: the search match when there is one, otherwise the
  // bottom when asked or when they were near it, otherwise where they were.
  const placeReader = (wasNearBottom, position) => {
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
  };

  if (payload.pieces) {
    // Only what changed: each new, changed or removed piece of the container (a message's
    // element and what its templates wrote beside it), found by its message's id. Whatever else
    // the container holds, the page's own scripts put there, and it stays.
    const wasNearBottom = scroll.nearBottom();
    // The place is looked for among every message shown: only where the reader is kept there.
    const position = wasNearBottom || payload.forceScrollToBottom ? null : scroll.capture();
    const parse = (html) => {
      const template = document.createElement('template');
      template.innerHTML = html;
      return Array.from(template.content.childNodes);
    };
    const sameWritten = (node, other) => compatible(node, other) &&
        (node.nodeType === Node.ELEMENT_NODE ?
             node.getAttribute('class') === other.getAttribute('class') :
             node.nodeValue === other.nodeValue);
    const elementAt = (nodes, id) =>
        nodes.findIndex((node) => node.nodeType === Node.ELEMENT_NODE && node.id === `m-${id}`);
    // The pieces put in or changed by this update, as they now stand.
    const done = new Map();
    // A piece as the page holds it: its message's element, and beside it in the container the
    // nodes written with it (was: the piece as it was written).
    const held = (id, was) => {
      if (done.has(id)) return done.get(id);
      const element = document.getElementById(`m-${id}`);
      if (!element) throw new Error(`Missing message ${id}`);
      const piece = {element, before: [], after: []};
      const written = parse(was);
      const at = elementAt(written, id);
      if (element.parentNode !== target || at < 0) return piece;
      let node = element.previousSibling;
      for (let i = at - 1; i >= 0 && node && sameWritten(node, written[i]); --i) {
        piece.before.unshift(node);
        node = node.previousSibling;
      }
      node = element.nextSibling;
      for (let i = at + 1; i < written.length && node && sameWritten(node, written[i]); ++i) {
        piece.after.push(node);
        node = node.nextSibling;
      }
      return piece;
    };
    const removeAll = (nodes) => nodes.forEach((node) => node.remove());
    // The container's messages, counted as they come and go rather than looked for among all
    // those shown; counted anew where the count is not known yet.
    const messagesIn = (nodes) => nodes.reduce((count, node) => count +
        (node.nodeType !== Node.ELEMENT_NODE ? 0 :
             (node.id.startsWith('m-') ? 1 : 0) + node.querySelectorAll('[id^="m-"]').length), 0);
    let count = window.quorvexMessageCount?.container === target ?
        window.quorvexMessageCount.count : null;
    const counted = (nodes, sign) => {
      if (count !== null) count += sign * messagesIn(nodes.filter((node) => target.contains(node)));
    };
    for (const change of payload.pieces) {
      if (change.remove) {
        const piece = held(change.id, change.was);
        const nodes = [...piece.before, piece.element, ...piece.after];
        counted(nodes, -1);
        removeAll(nodes);
        done.delete(change.id);
        continue;
      }
      const nodes = parse(change.html);
      const at = elementAt(nodes, change.id);
      if (at < 0) throw new Error(`Missing message ${change.id}`);
      const before = nodes.slice(0, at);
      const after = nodes.slice(at + 1);
      if (change.was !== undefined) {
        // Changed in place: the element is brought up to date (its playing media and sticker
        // frames left alone), what was written beside it is written anew.
        const piece = held(change.id, change.was);
        const old = [...piece.before, piece.element, ...piece.after];
        counted(old, -1);
        synchronise(piece.element, nodes[at]);
        removeAll([...piece.before, ...piece.after]);
        if (piece.element.parentNode === target) {
          piece.element.before(...before);
          piece.element.after(...after);
          counted([...before, piece.element, ...after], 1);
          done.set(change.id, {element: piece.element, before, after});
        } else {
          counted(old, 1);
          done.set(change.id, {element: piece.element, before: [], after: []});
        }
        continue;
      }
      if (change.after !== undefined) {
        const piece = held(change.after, change.afterWas);
        (piece.after.at(-1) ?? piece.element).after(...nodes);
      } else if (change.before !== undefined) {
        const piece = held(change.before, change.beforeWas);
        (piece.before[0] ?? piece.element).before(...nodes);
      } else {
        target.append(...nodes);
      }
      counted(nodes, 1);
      done.set(change.id, {element: nodes[at], before, after});
    }
    window.quorvexWritten = null;
    placeReader(wasNearBottom, position);
    return countMessages(target, count);
  }

  if (payload.replaceContainer) {
    // Another chat in the same frame: nothing of the chat before stays (its media and frames, the
    // reaction picker, a selection, the focus), and the reader is left where a new page leaves
    // them: at the search match when there is one, otherwise following the bottom.
    window.quorvexReactions?.closePicker();
    const replacement = document.importNode(source, true);
    target.replaceWith(replacement);
    window.quorvexWritten = source;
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
    return countMessages(replacement);
  }

  // What the container was last written with: the container the page was loaded with (sent with
  // the first update after a load), then each update's. Whatever else the container holds, the
  // page's own scripts put there (a header moved into the chat, day separators, wrappers around
  // messages), and it stays. Without either, everything in the container counts as written.
  const written = (payload.written !== null ? parseContainer(payload.written) : null) ??
      window.quorvexWritten ?? target.cloneNode(true);

  // Messages are the elements whose ids the written or the new container give a message; another
  // element of the page whose id merely begins with "m-" is the page's own.
  const messageIDsIn = (container) =>
    Array.from(container.querySelectorAll('[id^="m-"]'), (element) => element.id);
  const messageIDs = new Set([...messageIDsIn(written), ...messageIDsIn(source)]);
  const isMessage = (node) => node.nodeType === Node.ELEMENT_NODE && messageIDs.has(node.id);

  // A node of the container's own level taken for the written one it stands in for.
  const sameWritten = (node, other) => compatible(node, other) &&
      (node.nodeType === Node.ELEMENT_NODE ?
           node.getAttribute('class') === other.getAttribute('class') :
           node.nodeValue === other.nodeValue);

  // The page's message elements by where they stand: children of the container, inside another
  // message (its run, which that message's synchronisation takes care of), or where the page's
  // own scripts put them: inside an element of the page's in the container, or outside it.
  const inContainer = new Map();
  const placedByPage = new Map();
  for (const element of document.querySelectorAll('[id^="m-"]')) {
    if (!messageIDs.has(element.id)) continue;
    if (element.parentNode === target) {
      if (!inContainer.has(element.id)) inContainer.set(element.id, element);
      continue;
    }
    let above = element.parentElement;
    while (above && above !== target && !messageIDs.has(above.id)) above = above.parentElement;
    if ((!above || above === target) && !placedByPage.has(element.id)) {
      placedByPage.set(element.id, element);
    }
  }

  // The container's children besides messages, keyed by the message before them (or none) and
  // their place after it: what a message's templates write beside its element.
  const writtenBeside = new Map();
  {
    let owner = '';
    let place = 0;
    for (const node of Array.from(written.childNodes)) {
      if (isMessage(node)) {
        owner = node.id;
        place = 0;
      } else {
        if (!writtenBeside.has(owner)) writtenBeside.set(owner, []);
        writtenBeside.get(owner)[place++] = node;
      }
    }
  }
  // The same nodes in the page. An element of the page's own that holds messages stands for the
  // last of them; the page's other nodes are its own.
  const pageBeside = new Map();
  const pagesWritten = new Set();
  {
    let owner = '';
    let place = 0;
    for (const node of Array.from(target.childNodes)) {
      if (isMessage(node)) {
        pagesWritten.add(node);
        owner = node.id;
        place = 0;
        continue;
      }
      const held = node.nodeType === Node.ELEMENT_NODE ?
          Array.from(node.querySelectorAll('[id^="m-"]')).filter(isMessage).pop() : undefined;
      if (held) {
        owner = held.id;
        place = 0;
        continue;
      }
      const expected = writtenBeside.get(owner)?.[place];
      if (expected && sameWritten(node, expected)) {
        if (!pageBeside.has(owner)) pageBeside.set(owner, []);
        pageBeside.get(owner)[place++] = node;
        pagesWritten.add(node);
      }
    }
  }

  // What stands in the page for each child of the new container: the same message, or the node
  // written beside the same message at the same place; none for what is new.
  const plan = [];
  {
    let owner = '';
    let place = 0;
    for (const wanted of Array.from(source.childNodes)) {
      let present = null;
      let placed = null;
      if (isMessage(wanted)) {
        owner = wanted.id;
        place = 0;
        present = inContainer.get(wanted.id) ?? null;
        if (!present) placed = placedByPage.get(wanted.id) ?? null;
      } else {
        present = pageBeside.get(owner)?.[place++] ?? null;
      }
      if (present && !compatible(present, wanted)) present = null;
      if (placed && !compatible(placed, wanted)) placed = null;
      plan.push({wanted, present, placed});
    }
  }

  const wasNearBottom = scroll.nearBottom();
  const position = scroll.capture();

  // The container's own level. What was written and has no place in the new container leaves
  // first. The new container's children then go in its order, each right after the one before
  // it, the first where the first written child stood: the page's own nodes keep their place
  // among them, before the messages, between them or after them. A message the page's scripts
  // put elsewhere is brought up to date where it is.
  const used = new Set(plan.map((step) => step.present).filter(Boolean));
  const children = Array.from(target.childNodes);
  const firstUsed = children.find((node) => used.has(node));
  let start = firstUsed ?? null;
  if (!firstUsed) {
    const firstWritten = children.findIndex((node) => pagesWritten.has(node));
    start = firstWritten < 0 ? null : children.slice(firstWritten).find(
        (node) => !pagesWritten.has(node)) ?? null;
  }
  for (const node of children) {
    if (pagesWritten.has(node) && !used.has(node)) node.remove();
  }
  const nextPlaced = (from) => {
    let node = from;
    while (node && !used.has(node)) node = node.nextSibling;
    return node;
  };
  const kept = [];
  let anchor = null;
  for (const {wanted, present, placed} of plan) {
    if (placed) {
      synchronise(placed, wanted);
      kept.push(placed);
      let top = placed;
      while (top && top.parentNode !== target) top = top.parentNode;
      const follows = (node) =>
        anchor.compareDocumentPosition(node) & Node.DOCUMENT_POSITION_FOLLOWING;
      if (top && (!anchor || follows(top))) anchor = top;
      continue;
    }
    const node = present ?? document.importNode(wanted, true);
    if (!anchor) {
      if (node !== start) target.insertBefore(node, start);
    } else if (node !== nextPlaced(anchor.nextSibling)) {
      target.insertBefore(node, anchor.nextSibling);
    }
    if (present) synchronise(present, wanted);
    kept.push(node);
    anchor = node;
  }

  // Each message once: every other element with a message's id goes, wherever it stands.
  const keptElements = new Set();
  for (const node of kept) {
    if (node.nodeType !== Node.ELEMENT_NODE) continue;
    keptElements.add(node);
    for (const inner of node.querySelectorAll('[id^="m-"]')) keptElements.add(inner);
  }
  for (const element of Array.from(document.querySelectorAll('[id^="m-"]'))) {
    if (messageIDs.has(element.id) && !keptElements.has(element)) element.remove();
  }
  window.quorvexWritten = source;

  placeReader(wasNearBottom, position);
  return countMessages(target);
})();
