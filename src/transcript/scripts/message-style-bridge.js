// What an installed message style's own scripts expect of the program showing it: a `client`
// object and the two functions that add a message at the end of the chat or at the insertion
// point of the message before it. The transcript never calls them itself (its updates replace
// the container), but a style's scripts may.
(() => {
  if (window.client === undefined) {
    window.client = { zoomImage: () => false };
  }
  window.quorvexAppendFallback = (html, next) => {
    const container = document.getElementById('Chat') || document.body;
    const range = document.createRange();
    range.selectNodeContents(container);
    const fragment = range.createContextualFragment(html);
    const insert = document.getElementById('insert');
    if (next && insert) {
      insert.replaceWith(fragment);
    } else {
      insert?.remove();
      container.appendChild(fragment);
    }
    if (typeof window.alignChat === 'function') {
      window.alignChat(true);
    }
  };
  window.appendMessage = (html) => window.quorvexAppendFallback(html, false);
  window.appendNextMessage = (html) => window.quorvexAppendFallback(html, true);
})();
