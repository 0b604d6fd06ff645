// Local and session storage, where the engine keeps none for the page: an empty store of the
// page's own, which lives and goes with the page, so that a style's script that reads or writes
// its settings there runs on.
(() => {
  for (const name of ['localStorage', 'sessionStorage']) {
    let present = null;
    try {
      present = window[name];
    } catch (e) {
    }
    if (present)
      continue;
    const items = new Map();
    const store = {
      get length() { return items.size; },
      key(index) { return [...items.keys()][index] ?? null; },
      getItem(key) {
        key = String(key);
        return items.has(key) ? items.get(key) : null;
      },
      setItem(key, value) { items.set(String(key), String(value)); },
      removeItem(key) { items.delete(String(key)); },
      clear() { items.clear(); },
    };
    Object.defineProperty(window, name, {value: store, configurable: true});
  }
})();
