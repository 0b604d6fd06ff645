// The reaction picker (Ctrl-click on a message) and the reaction badges. Only the reader's own
// clicks react: a page script's click() or dispatched event is a click the browser did not make.
// Jabber and IRC pages have no reactions, and go without this script.
(() => {
  const pickerID = 'quorvex-reaction-picker';
  // The picker keeps this far inside the viewport on every side.
  const viewportMargin = 8;

  const style = document.createElement('style');
  style.textContent = `
.quorvex-reactions{display:flex!important;flex-wrap:wrap!important;gap:5px!important;margin-top:6px!important;clear:both!important}
.quorvex-reaction{font:16px system-ui,sans-serif!important;cursor:pointer!important;background:transparent!important;border:0!important;box-shadow:none!important;color:inherit!important;padding:2px 0!important}
.quorvex-reaction span{font-size:12px!important}
#${pickerID}{position:fixed!important;z-index:2147483647!important;display:flex!important;flex-wrap:wrap!important;gap:5px!important;padding:8px!important;border-radius:12px!important;background:#fff!important;box-shadow:0 3px 20px #0005!important;max-width:calc(100vw - 16px)!important;box-sizing:border-box!important}
#${pickerID} button{font:16px system-ui,sans-serif!important;border:1px solid #b9c4d0!important;border-radius:14px!important;background:#f0f3f7!important;color:#17202a!important;padding:4px 8px!important}
#${pickerID} button:hover,#${pickerID} button:focus{background:#1674d1!important;color:#fff!important}
`;
  (document.head || document.documentElement).appendChild(style);

  let picker = null;
  let focusBeforePicker = null;

  const react = (id, emoji) => {
    window.webkit?.messageHandlers?.pulse?.postMessage({action: 'react', id, emoji});
  };

  const closePicker = () => {
    if (!picker) return;
    picker.remove();
    picker = null;
    const focus = focusBeforePicker;
    focusBeforePicker = null;
    if (focus && focus.isConnected) focus.focus({preventScroll: true});
  };

  const openPicker = (messageID, x, y) => {
    closePicker();
    focusBeforePicker = document.activeElement;
    picker = document.createElement('div');
    picker.id = pickerID;
    picker.setAttribute('role', 'dialog');
    picker.setAttribute('aria-label', 'React to message');
    for (const emoji of __QUORVEX_REACTION_CHOICES__) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = emoji;
      button.setAttribute('aria-label', `React with ${emoji}`);
      button.addEventListener('click', (event) => {
        if (!event.isTrusted) return;
        react(messageID, emoji);
        closePicker();
      });
      picker.appendChild(button);
    }
    document.body.appendChild(picker);
    const bounds = picker.getBoundingClientRect();
    const viewport = document.documentElement;
    const place = (point, size, room) =>
      Math.max(viewportMargin, Math.min(point, room - size - viewportMargin));
    picker.style.setProperty('left', `${place(x, bounds.width, viewport.clientWidth)}px`,
                             'important');
    picker.style.setProperty('top', `${place(y, bounds.height, viewport.clientHeight)}px`,
                             'important');
    picker.querySelector('button')?.focus({preventScroll: true});
  };

  document.addEventListener('click', (event) => {
    const target = event.target instanceof Element ? event.target : event.target?.parentElement;
    if (!target) return;
    const message = event.ctrlKey ? target.closest('[id^="m-"]') : null;
    if (message) {
      event.preventDefault();
      event.stopImmediatePropagation();
      openPicker(message.id.slice(2), event.clientX, event.clientY);
      return;
    }
    const badge = target.closest('button[data-reaction][data-message-id]');
    if (badge) {
      event.preventDefault();
      event.stopImmediatePropagation();
      if (!event.isTrusted) return;
      react(badge.getAttribute('data-message-id'), badge.getAttribute('data-reaction'));
      closePicker();
      return;
    }
    if (picker && !picker.contains(target)) closePicker();
  }, true);

  document.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape' || !picker) return;
    event.preventDefault();
    closePicker();
  }, true);
  window.addEventListener('scroll', closePicker);
  window.addEventListener('resize', closePicker);
  // A DOM update that shows another chat closes the picker of the one before.
  window.quorvexReactions = {closePicker};
})();
