// Custom headphone dialog: ten filter rows and a profile name, opened empty
// ("Add Custom") or on a copy of the shown model ("Edit"); Save sends the
// profile to the plug-in as tag 9, which stores it, adds it to the headphone
// list and selects it. The dialog closes when the plug-in answers that the
// profile is saved; a profile it could not save is told in an alert, and the
// dialog keeps what was typed.
// Every value is held to its band parameter's range (and the preamp to the
// headphone gain's), as the plug-in's parameter list gives them, as it is
// shown and as it is sent; a frequency is a whole hertz, as the bands play
// it. A number is read as engineers type it: with its field's unit ("2k",
// "12 kHz", "-3 dB"), a plus sign or the minus sign U+2212. A field shows
// what is sent once it is left, Enter is pressed in it or Save is clicked:
// text that is no number gives way to the default it is sent as, a value
// beyond the range to the range's end, and the field is marked until it is
// typed in again. Save sends nothing while a field carries a mark Save has
// not yet said: it says in the dialog what each marked field is sent as,
// and a second Save sends that.
// Owns: populateCustomHeadphoneModal, setCustomPreamp, setCustomImportNote,
// setCustomNameMissing, customFilterText, the dialog's rows, its preamp
// field, its title, its messages and its buttons.
// Expects: SAMFUI and the parameter list `parameters` (bridge script);
// readTypedNumber, typedMarkText, setTypedFieldMark, quotedText and
// stepDecimalField (control classes);
// document.headphones (main script, from the headphone list) and
// window.pluginAnswerHandlers (main script, the plug-in's answers); the
// markup of customHeadphoneModal with the tables eqPointsTableLeft and
// eqPointsTableRight, the field customPreamp and the note customUnsentNote;
// dialogOf (room section script).

var kCustomFilterRows = 10;
var kCustomRowsPerTable = 5;
var kCustomFilterTypes = [[0, 'Low Shelf'], [1, 'Peak'], [2, 'High Shelf']];
// The parameter whose range holds the fields of each class: the first
// band's (the ten bands share their ranges) and "Headphone gain".
var kCustomFieldParameters = {
  'eq-freq': 'Eq Freq 0',
  'eq-gain': 'Eq Gain 0',
  'eq-q': 'Eq Q 0',
  'eq-preamp': 'Headphone gain'
};
var kCustomTitles = {
  add: 'Add Custom Headphone',
  edit: 'Edit Custom Headphone',
  copy: 'Edit a Copy as Custom Headphone'
};

// What an empty or unreadable field stands for; a frequency or Q of 0 too.
var kCustomFieldDefaults = { 'eq-freq': 1000, 'eq-gain': 0, 'eq-q': 1, 'eq-preamp': 0 };

// [min, max] of the parameter behind the field class `className`, from the
// parameter list the plug-in sent (bridge script); null before it came.
function customFieldRange(className) {
  var name = kCustomFieldParameters[className];
  var list = typeof parameters === 'undefined' ? [] : parameters;
  for (var i = list.length - 1; i >= 0; --i) {
    var p = list[i];
    if (!p || p.name !== name) continue;
    var min = Number(p.min);
    var max = Number(p.max);
    return isFinite(min) && isFinite(max) && min <= max ? [min, max] : null;
  }
  return null;
}

// A value as a band of the field class `className` plays it: a frequency
// in whole hertz (the bands take no fractions), anything else to three
// decimals, then held to the range.
function customClamped(className, value) {
  var n = className === 'eq-freq' ? Math.round(value) : Number(value.toFixed(3));
  var range = customFieldRange(className);
  return range ? Math.min(range[1], Math.max(range[0], n)) : n;
}

// The unit label of the parameter behind each field class: the units a
// number typed in it may carry (readTypedNumber).
var kCustomFieldLabels = { 'eq-freq': 'Hz', 'eq-gain': 'dB', 'eq-q': '', 'eq-preamp': 'dB' };

// What is sent for the text of a field of class `className`: {value, why,
// readings}. `value` is the number as the band plays it; `why` is null when
// that is the number typed, else the reason it is not: one of
// readTypedNumber's, "zero" (a frequency or Q of 0, sent as the default, as
// is a field with no number) or "held" (held to the range).
function customFieldValue(className, text) {
  var read = readTypedNumber(text, kCustomFieldLabels[className]);
  var why = read.why;
  if (!why && read.n === 0 && (className === 'eq-freq' || className === 'eq-q')) why = 'zero';
  if (why) return { value: customClamped(className, kCustomFieldDefaults[className]), why: why, readings: read.readings };
  var n = read.n;
  var value = customClamped(className, n);
  var unheld = className === 'eq-freq' ? Math.round(n) : Number(n.toFixed(3));
  return { value: value, why: value === unheld ? null : 'held' };
}

// The number the text of a field of class `className` stands for, as it is
// sent.
function customFieldNumber(className, text) {
  return customFieldValue(className, text).value;
}

// The body rows of one of the two tables are written into.
function customRowsBody(tableId) {
  var table = document.getElementById(tableId);
  if (!table) return null;
  if (table.tagName !== 'TABLE') return table;
  return table.tBodies[0] || table.appendChild(document.createElement('tbody'));
}

function customNumberCell(className, value, step) {
  var cell = document.createElement('td');
  var input = document.createElement('input');
  input.type = 'text';
  input.inputMode = 'decimal';
  input.className = 'form-control form-control-sm ' + className;
  input.step = step;
  input.value = value;
  cell.appendChild(input);
  return cell;
}

// One row: number, frequency, gain, Q and kind. Values are text as they
// should show. The arrow keys step a frequency by 1 Hz, a gain or Q by 0.1.
function customFilterRow(number, freq, gain, q, type) {
  var row = document.createElement('tr');
  var numberCell = document.createElement('td');
  numberCell.textContent = String(number);
  row.appendChild(numberCell);
  row.appendChild(customNumberCell('eq-freq', freq, '1'));
  row.appendChild(customNumberCell('eq-gain', gain, '0.1'));
  row.appendChild(customNumberCell('eq-q', q, '0.1'));
  var typeCell = document.createElement('td');
  var select = document.createElement('select');
  select.className = 'form-select form-select-sm eq-type';
  kCustomFilterTypes.forEach(function (entry) {
    select.appendChild(new Option(entry[1], String(entry[0])));
  });
  select.value = String(type);
  if (select.selectedIndex < 0) select.value = '1';
  typeCell.appendChild(select);
  row.appendChild(typeCell);
  return row;
}

function clearCustomRows() {
  setCustomUnsentNote(false);
  ['eqPointsTableLeft', 'eqPointsTableRight'].forEach(function (id) {
    var body = customRowsBody(id);
    while (body && body.firstChild) body.removeChild(body.firstChild);
  });
}

function appendCustomRow(index, row) {
  var body = customRowsBody(index < kCustomRowsPerTable ? 'eqPointsTableLeft' : 'eqPointsTableRight');
  if (body) body.appendChild(row);
}

// A number as a field shows it, up to three decimals, so an imported Q of
// 0.55 is saved as 0.55 and not as 0.6 and a stored float such as
// 0.550000011920929 shows as 0.55. Gains, Qs and the preamp show at least
// one decimal ("0.0", "1.0"); frequencies show whole hertz without one
// ("1000", "105", 105.5 as "106"), whether the row was added, copied or
// imported.
function customDecimalText(n, className) {
  if (className === 'eq-freq') return String(Math.round(n));
  var text = String(Number(n.toFixed(3)));
  return text.indexOf('.') < 0 && text.indexOf('e') < 0 ? n.toFixed(1) : text;
}

// A value for a row's field, held to its range; `fallback` when it is no
// number.
function customNumberText(value, fallback, className) {
  var n = Number(value);
  if (!isFinite(n) || value === null || value === '') n = fallback;
  return customDecimalText(customClamped(className, n), className);
}

// One filter as the dialog names it, for a message: "Peak, 300 Hz, +9.0 dB,
// Q 1.0". The values are the filter's own, not held to the ranges.
function customFilterText(f) {
  var kind = kCustomFilterTypes.filter(function (entry) { return entry[0] === f.type; })[0];
  var gain = customDecimalText(Number(f.gain) || 0, 'eq-gain');
  return (kind ? kind[1] : 'Peak') + ', ' + customDecimalText(Number(f.freq), 'eq-freq') + ' Hz, ' +
    (Number(f.gain) > 0 ? '+' : '') + gain + ' dB, Q ' + customDecimalText(Number(f.q), 'eq-q');
}

// Fills the ten rows from a list of filters ({type, freq, gain, q}); rows
// without a filter get a flat peak at 1000 Hz, filters after the tenth are
// dropped (an import says which, setCustomImportNote).
function populateCustomHeadphoneModal(filters) {
  var list = Array.isArray(filters) ? filters : [];
  clearCustomRows();
  for (var i = 0; i < kCustomFilterRows; i++) {
    var f = list[i] || { freq: 1000, gain: 0, q: 1.0, type: 1 };
    appendCustomRow(i, customFilterRow(i + 1, customNumberText(f.freq, 1000, 'eq-freq'),
      customNumberText(f.gain, 0, 'eq-gain'), customNumberText(f.q, 1.0, 'eq-q'), f.type));
  }
}

// The ten rows of a new profile: flat peaks at 1000 Hz, shown as every row
// is.
function addDefaultCustomRows() {
  populateCustomHeadphoneModal([]);
}

// Shows `text` under the profile name (what an import left out), or hides
// the note when it is empty.
function setCustomImportNote(text) {
  var note = document.getElementById('customImportNote');
  if (!note) return;
  note.textContent = text || '';
  note.hidden = !text;
}

// Marks the profile name as missing, with the reason under it, or clears the
// mark.
function setCustomNameMissing(missing) {
  var field = document.getElementById('customProfileName');
  var message = document.getElementById('customProfileNameFeedback');
  if (field) {
    field.classList.toggle('is-invalid', missing);
    if (missing) field.setAttribute('aria-invalid', 'true');
    else field.removeAttribute('aria-invalid');
  }
  if (message) message.hidden = !missing;
}

// The profile's preamp (dB), shown in the preamp field.
function setCustomPreamp(value) {
  var field = document.getElementById('customPreamp');
  if (!field) return;
  field.value = customNumberText(value, 0, 'eq-preamp');
  setCustomFieldMark(field, null);
}

// A text as the import's notes quote it (quotedText).
function customQuoted(text) {
  return quotedText(text);
}

function readCustomPreamp() {
  var field = document.getElementById('customPreamp');
  return customFieldNumber('eq-preamp', field ? field.value : '');
}

// The number field class of `field` ("eq-freq", "eq-gain", "eq-q",
// "eq-preamp"); null for any other element.
function customFieldClass(field) {
  return Object.keys(kCustomFieldParameters).filter(function (c) {
    return field.classList && field.classList.contains(c);
  })[0] || null;
}

// The column a row's field is in, as the dialog's messages name it ("Row 4
// Freq").
var kCustomFieldNames = { 'eq-freq': 'Freq', 'eq-gain': 'Gain', 'eq-q': 'Q', 'eq-preamp': 'Preamp' };

// A field's mark in words: why its text is not sent as it stands and what
// is sent. `mark` is {className, typed, value, why, readings} (see
// customFieldValue); `place` names the field ("Row 4 Freq") or is empty, as
// in the field's own tooltip: '"8.000" may mean 8 or 8000 Hz: 1000 is sent',
// 'Row 2 Q is empty: 1.0 is sent'.
function customMarkText(mark, place) {
  var said = { typed: mark.typed, why: mark.why, readings: mark.readings, range: customFieldRange(mark.className),
    label: kCustomFieldLabels[mark.className] };
  return typedMarkText(said, place, customDecimalText(mark.value, mark.className) + ' is sent');
}

// Marks a field whose text is not sent as it stands (it now shows what is
// sent): red, with the reason as its tooltip, and as not yet said by Save
// (data-vz-mark "new"); or takes the mark away (`mark` null).
function setCustomFieldMark(field, mark) {
  field.vzMark = mark || null;
  setTypedFieldMark(field, mark ? customMarkText(mark, '') : null);
  if (mark) field.setAttribute('data-vz-mark', 'new');
  else field.removeAttribute('data-vz-mark');
}

// A number field shows what is sent for it: the number it holds as the band
// plays it, or the default when it holds none; marked when that is not what
// it held.
function showCustomFieldSent(field) {
  var className = customFieldClass(field);
  if (!className) return;
  var typed = field.value;
  var sent = customFieldValue(className, typed);
  field.value = customDecimalText(sent.value, className);
  if (sent.why) {
    setCustomFieldMark(field, { className: className, typed: typed.trim(), value: sent.value, why: sent.why,
      readings: sent.readings });
  }
}

// The dialog's marked fields, preamp first, then the rows in order.
function customMarkedFields() {
  var modal = document.getElementById('customHeadphoneModal');
  var fields = modal ? modal.querySelectorAll('input') : [];
  return Array.prototype.filter.call(fields, function (field) { return !!field.vzMark; });
}

// The name of a marked field in the dialog's messages: "Preamp", "Row 4
// Freq".
function customFieldPlace(field) {
  var name = kCustomFieldNames[field.vzMark.className];
  var row = field.vzMark.className === 'eq-preamp' ? null : field.closest('tr');
  return row && row.cells[0] ? 'Row ' + row.cells[0].textContent + ' ' + name : name;
}

// Says above the rows what Save sends for each marked field, or hides the
// note (`shown` false, or no field marked).
function setCustomUnsentNote(shown) {
  var note = document.getElementById('customUnsentNote');
  if (!note) return;
  var lines = shown ? customMarkedFields().map(function (field) {
    return customMarkText(field.vzMark, customFieldPlace(field)) + '.';
  }) : [];
  note.textContent = lines.length ?
    ['Not sent as typed:'].concat(lines, ['Save again to send these values, or change the fields.']).join('\n') : '';
  note.hidden = !lines.length;
}

// The rows as the plug-in takes them, left table first: empty, unreadable
// or zero frequency and Q become 1000 Hz and 1, an unreadable gain 0 dB;
// then each is held to its range.
function readCustomRows() {
  var filters = [];
  ['eqPointsTableLeft', 'eqPointsTableRight'].forEach(function (id) {
    var body = customRowsBody(id);
    if (!body) return;
    body.querySelectorAll('tr').forEach(function (row) {
      var freqField = row.querySelector('.eq-freq');
      var gainField = row.querySelector('.eq-gain');
      var qField = row.querySelector('.eq-q');
      var typeField = row.querySelector('.eq-type');
      if (!freqField || !gainField || !qField || !typeField) return;
      var type = parseInt(typeField.value, 10);
      filters.push({
        enabled: true,
        type: isNaN(type) ? 1 : type,
        freq: customFieldNumber('eq-freq', freqField.value),
        gain: customFieldNumber('eq-gain', gainField.value),
        q: customFieldNumber('eq-q', qField.value)
      });
    });
  });
  return filters;
}

window.addEventListener('DOMContentLoaded', function () {
  var modal = document.getElementById('customHeadphoneModal');
  var nameField = document.getElementById('customProfileName');
  var addButton = document.getElementById('addCustomHeadphoneBtn');
  var editButton = document.getElementById('editCustomHeadphoneBtn');
  var saveButton = document.getElementById('saveCustomHeadphoneBtn');
  var title = document.getElementById('customHeadphoneModalLabel');
  if (!modal || !nameField) return;
  function setTitle(text) {
    if (title) title.textContent = text;
  }

  // A field is committed when it is left or Enter is pressed in it (both
  // raise "change").
  modal.addEventListener('change', function (event) {
    if (event.target && event.target.tagName === 'INPUT') showCustomFieldSent(event.target);
  });
  // Typing a name takes the mark of a missing one away, typing in a number
  // field its mark (and its line in the note of what Save sends).
  nameField.addEventListener('input', function () {
    if (nameField.value.trim()) setCustomNameMissing(false);
  });
  modal.addEventListener('input', function (event) {
    if (!event.target || !customFieldClass(event.target) || !event.target.vzMark) return;
    setCustomFieldMark(event.target, null);
    var note = document.getElementById('customUnsentNote');
    setCustomUnsentNote(note && !note.hidden);
  });
  modal.addEventListener('keydown', function (event) {
    var field = event.target;
    var className = field && field.tagName === 'INPUT' ? customFieldClass(field) : null;
    if (!className) return;
    var range = customFieldRange(className);
    var limits = {
      min: range ? range[0] : NaN,
      max: range ? range[1] : NaN,
      read: function (text) { return customFieldNumber(className, text); }
    };
    if (stepDecimalField(field, event, Number(field.getAttribute('step')) || 1, limits)) showCustomFieldSent(field);
  });

  // "Add Custom" opens the dialog empty; a dialog opened with no rows gets
  // the ten rows of a new profile. Bootstrap names the button that opened
  // the dialog (its own click handling runs before the button's).
  modal.addEventListener('show.bs.modal', function (event) {
    if (event.target !== modal) return;
    setCustomUnsentNote(false);
    if (addButton && event.relatedTarget === addButton) {
      nameField.value = '';
      setCustomPreamp(0);
      clearCustomRows();
      setTitle(kCustomTitles.add);
      setCustomImportNote('');
      setCustomNameMissing(false);
    }
    var left = customRowsBody('eqPointsTableLeft');
    if (left && !left.querySelector('tr')) addDefaultCustomRows();
  });

  if (addButton && !addButton.hasAttribute('data-bs-toggle')) {
    addButton.addEventListener('click', function () {
      dialogOf(modal).show(addButton);
    });
  }

  if (editButton) {
    editButton.addEventListener('click', function () {
      if (!document.headphones || !Array.isArray(document.headphones.models)) {
        alert('Headphone data not loaded yet.');
        return;
      }
      var field = document.getElementById('headphones');
      var shown = field ? field.value : '';
      if (!shown || shown === 'None Flat' || shown === 'None') {
        alert('Please select a valid headphone profile to edit.');
        return;
      }
      var model = null;
      document.headphones.models.some(function (m) {
        if (m && m.brand + ' ' + m.model === shown) {
          model = m;
          return true;
        }
        return false;
      });
      if (!model) {
        alert('Could not find data for: ' + shown);
        return;
      }
      // A built-in model (it has a picture) is copied under a new name that
      // keeps its brand (the copy is listed under the brand "Custom"); a
      // custom one keeps its name, so saving replaces it.
      var brand = model.image && model.brand ? String(model.brand) + ' ' : '';
      nameField.value = brand + String(model.model) + (model.image ? ' Copy' : '');
      setTitle(model.image ? kCustomTitles.copy : kCustomTitles.edit);
      setCustomPreamp(model.preamp);
      populateCustomHeadphoneModal(model.filters);
      setCustomImportNote('');
      setCustomNameMissing(false);
      if (!editButton.hasAttribute('data-bs-toggle')) dialogOf(modal).show();
    });
  }

  if (saveButton) {
    saveButton.addEventListener('click', function () {
      var name = nameField.value.trim();
      if (!name) {
        // Said in the dialog, beside the field, where the name goes.
        setCustomNameMissing(true);
        nameField.focus();
        return;
      }
      // Each field shows what is sent for it. A field whose text is not sent
      // as it stands (no number, a frequency or Q of 0, held to its range)
      // is marked, and the first Save after it was marked sends nothing but
      // says in the dialog what each such field is sent as; Save again sends
      // that.
      modal.querySelectorAll('input').forEach(showCustomFieldSent);
      var marked = customMarkedFields();
      if (marked.some(function (field) { return field.getAttribute('data-vz-mark') === 'new'; })) {
        marked.forEach(function (field) { field.setAttribute('data-vz-mark', 'said'); });
        setCustomUnsentNote(true);
        return;
      }
      setCustomUnsentNote(false);
      var profile = { model: name, image: '', preamp: readCustomPreamp(), filters: readCustomRows() };
      var text = JSON.stringify(profile);
      SAMFUI(9, -1, text);
    });
  }
  // The plug-in's answer to tag 9 (main script): saved, the dialog closes.
  window.pluginAnswerHandlers = window.pluginAnswerHandlers || {};
  window.pluginAnswerHandlers[9] = function (saved) {
    if (!saved) return;
    dialogOf(modal).hide();
    nameField.value = '';
  };
});
