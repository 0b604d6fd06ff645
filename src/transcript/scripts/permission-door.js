// In the page's own world and in each of its frames, before anything of the page runs: a
// transcript takes no camera, microphone, screen, place or notification, so the page's requests
// for them are answered "denied" here, as the application would answer them, without a request
// crossing to the application for each. The answers keep their usual shapes and arrive later,
// as the application's would.
(() => {
  const fix = (object, name, value) => {
    if (!object) return;
    try {
      Object.defineProperty(object, name, {value, writable: false, configurable: false});
    } catch (error) {
    }
  };
  const refused = () => Promise.reject(new DOMException('Permission denied', 'NotAllowedError'));
  if (self.MediaDevices) {
    fix(MediaDevices.prototype, 'getUserMedia', refused);
    fix(MediaDevices.prototype, 'getDisplayMedia', refused);
  }
  if (self.Notification) {
    fix(Notification, 'requestPermission', (answered) => {
      if (typeof answered === 'function') setTimeout(() => answered('denied'));
      return Promise.resolve('denied');
    });
  }
  if (self.Geolocation) {
    const denied = {code: 1, message: 'User denied Geolocation', PERMISSION_DENIED: 1,
                    POSITION_UNAVAILABLE: 2, TIMEOUT: 3};
    const refuse = (found, failed) => {
      if (typeof failed === 'function') setTimeout(() => failed(denied));
    };
    fix(Geolocation.prototype, 'getCurrentPosition', refuse);
    fix(Geolocation.prototype, 'watchPosition', (found, failed) => {
      refuse(found, failed);
      return 0;
    });
  }
})();
