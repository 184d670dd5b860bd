// Room section: preset list, save dialog, default star and the room plan.
// (Stand-in until the room section script lands: only the request for the
// preset list that the page makes when it has loaded.)
window.addEventListener('DOMContentLoaded', function () {
  console.log('Requesting Room Presets list...');
  SAMFUI(13, -1, '');
});
