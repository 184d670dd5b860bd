// Room section: the preset list, the save-preset dialog (it closes when the
// plug-in answers that the preset is saved; a name it refuses is told in an
// alert and stays in the dialog), the default-preset star, the accordion's
// active section and the plan of the room.
// Owns: DrawRoom (also window.DrawRoom), window.updateRoomDefaultStar,
// window.askForSettingsFolder, dialogOf.
// Expects: SAMFUI (bridge script); window.lastRoomData and
// window.roomDefaultPreset, kept by the main script from tags 1 and 13; the
// room section's markup; Bootstrap's Modal and Collapse events; the main
// script's window.pluginAnswerHandlers, which hears the plug-in's answers.

// Places the two speakers and the listener on the plan from a room geometry
// document (centimetres). The plan is drawn turned: the front wall, behind
// the speakers, is the right edge of the area, the room's width runs from
// top to bottom and the left speaker is at the top. Positions are fractions
// of the room's width and depth mapped onto the area, whatever its shape.
function DrawRoom(geometry) {
  var area = document.getElementById('room-area');
  if (!area || !geometry) return;
  var parent = area.parentElement;
  // A collapsed section has no size to draw in; opening it redraws.
  if (!parent || !parent.clientWidth || !parent.clientHeight) return;

  var widthPx = area.clientWidth;
  var heightPx = area.clientHeight;
  var marginPx = Math.max(20, Math.min(widthPx, heightPx) * 0.05);
  var usableWidthPx = widthPx - 2 * marginPx;
  var usableHeightPx = heightPx - 2 * marginPx;

  var speakerX = (widthPx - marginPx) - (geometry.spkDstWall / geometry.lenght) * usableWidthPx;
  var sideFraction = geometry.spkDstSide / geometry.width;
  var leftY = marginPx + sideFraction * usableHeightPx;
  var rightY = (heightPx - marginPx) - sideFraction * usableHeightPx;
  var listenerX = (widthPx - marginPx) - (geometry.lstDstWall / geometry.lenght) * usableWidthPx;
  var listenerY = heightPx / 2;

  area.style.position = 'relative';
  placeRoomIcon('speaker-left', speakerX, leftY);
  placeRoomIcon('speaker-right', speakerX, rightY);
  placeRoomIcon('listener', listenerX, listenerY);
}
window.DrawRoom = DrawRoom;

// Centres one icon on (x, y) pixels of the plan. A room of zero width or
// depth gives no number: the icon then stays where it was.
function placeRoomIcon(id, x, y) {
  var icon = document.getElementById(id);
  if (!icon || !isFinite(x) || !isFinite(y)) return;
  // The icons may be inline pictures (SVG), which have no offset size.
  var box = icon.getBoundingClientRect();
  icon.style.position = 'absolute';
  icon.style.left = (x - box.width / 2) + 'px';
  icon.style.top = (y - box.height / 2) + 'px';
}

// The star beside the preset list: filled, in the tertiary colour, while
// the selected preset is the default one.
window.updateRoomDefaultStar = function () {
  var select = document.getElementById('roomPresetSelect');
  var button = document.getElementById('setDefaultRoomPresetBtn');
  if (!select || !button) return;
  var selected = select.value || '';
  var isDefault = selected !== '' && selected === (window.roomDefaultPreset || '');
  var icon = button.querySelector('i') || button.firstElementChild;
  if (icon) {
    icon.classList.toggle('bi-star-fill', isDefault);
    icon.classList.toggle('bi-star', !isDefault);
    icon.style.color = isDefault ? 'var(--vz-tertiary)' : '';
  }
  button.title = isDefault ? 'Unset as Default' : 'Set as Default';
};

// Asks the plug-in for the preset list (tag 13), for which it also reads the
// preferences again: the list and the stars then show what another instance
// on the same settings folder stored.
window.askForSettingsFolder = function () {
  SAMFUI(13, -1, '');
};

// Bootstrap's dialog object of an element, made once (also used by the
// custom headphone dialog).
function dialogOf(element) {
  return bootstrap.Modal.getInstance(element) || new bootstrap.Modal(element);
}

window.addEventListener('DOMContentLoaded', function () {
  var select = document.getElementById('roomPresetSelect');
  var saveButton = document.getElementById('saveRoomPresetBtn');
  var starButton = document.getElementById('setDefaultRoomPresetBtn');
  var saveModal = document.getElementById('saveRoomPresetModal');
  var nameInput = document.getElementById('roomPresetNameInput');
  var confirmButton = document.getElementById('confirmSaveRoomPresetBtn');
  var collapseRoom = document.getElementById('collapseRoom');

  if (select) {
    select.addEventListener('change', function () {
      var name = select.value;
      if (name) SAMFUI(11, name.length, name);
      window.updateRoomDefaultStar();
    });
    // Opening the list asks for it again: another instance on the same
    // settings folder may have saved a preset since. The plug-in lists the
    // folder in the background and the new list replaces the options.
    select.addEventListener('mousedown', window.askForSettingsFolder);
    select.addEventListener('focus', window.askForSettingsFolder);
  }

  if (saveModal && nameInput) {
    // Every opening starts from an empty, valid name.
    saveModal.addEventListener('show.bs.modal', function () {
      nameInput.value = '';
      nameInput.classList.remove('is-invalid');
    });
    // The name is typed at once, and Enter saves as the Save button does.
    saveModal.addEventListener('shown.bs.modal', function () {
      nameInput.focus();
    });
    nameInput.addEventListener('input', function () {
      nameInput.classList.remove('is-invalid');
    });
    nameInput.addEventListener('keydown', function (e) {
      if (e.key !== 'Enter' || !confirmButton) return;
      e.preventDefault();
      confirmButton.click();
    });
  }
  // A button wired by the markup opens the dialog itself.
  if (saveButton && saveModal && !saveButton.hasAttribute('data-bs-toggle')) {
    saveButton.addEventListener('click', function () {
      dialogOf(saveModal).show(saveButton);
    });
  }
  if (confirmButton && nameInput) {
    confirmButton.addEventListener('click', function () {
      var name = nameInput.value;
      if (!/\S/.test(name)) {
        nameInput.classList.add('is-invalid');
        return;
      }
      // Sent as typed: what a name may hold is the plug-in's to settle. Its
      // answer closes the dialog (main script, tag 6).
      SAMFUI(10, name.length, name);
    });
  }
  window.pluginAnswerHandlers = window.pluginAnswerHandlers || {};
  window.pluginAnswerHandlers[10] = function (saved) {
    if (saved && saveModal) dialogOf(saveModal).hide();
  };

  if (starButton && select) {
    starButton.addEventListener('click', function () {
      var selected = select.value;
      if (!selected) {
        alert('Please select a preset first.');
        return;
      }
      // The star changes when the plug-in's new list arrives.
      if (selected === (window.roomDefaultPreset || '')) SAMFUI(14, 0, '');
      else SAMFUI(14, selected.length, selected);
    });
  }

  // The plan is drawn again when the section opens and when the window
  // changes size while it is open.
  function redrawRoom() {
    if (window.lastRoomData) DrawRoom(window.lastRoomData);
  }
  if (collapseRoom) {
    collapseRoom.addEventListener('shown.bs.collapse', function (event) {
      if (event.target === collapseRoom) redrawRoom();
    });
  }
  window.addEventListener('resize', function () {
    if (collapseRoom && collapseRoom.classList.contains('show')) redrawRoom();
  });

  // The open section's item is marked, so the style sheet lets it take the
  // remaining height.
  document.querySelectorAll('.accordion-collapse').forEach(function (body) {
    var item = body.closest('.accordion-item') || body.parentElement;
    if (!item) return;
    item.classList.toggle('is-active', body.classList.contains('show'));
    body.addEventListener('show.bs.collapse', function (event) {
      if (event.target === body) item.classList.add('is-active');
    });
    body.addEventListener('hide.bs.collapse', function (event) {
      if (event.target === body) item.classList.remove('is-active');
    });
  });

  console.log('Requesting Room Presets list...');
  window.askForSettingsFolder();
});
