// In the application's world, before anything of the page runs: a navigation the page's scripts
// ask for (an assignment to location, a history entry pushed or replaced, a link's click) whose
// address is longer than __QUORVEX_ADDRESS_CAP__ characters is cancelled before its address
// crosses to the application, which would copy it on its main thread.
(() => {
  const cap = __QUORVEX_ADDRESS_CAP__;
  window.navigation?.addEventListener('navigate', (event) => {
    if (event.cancelable && event.destination.url.length > cap) event.preventDefault();
  });
})();
