// Main script: the product's own logic of the page.
//
// Owns: OnArbitraryMessage (the plug-in's data messages by tag), the
// plug-in's answers (tag 6: its alert shown, then the sender's handler in
// window.pluginAnswerHandlers called), the headphone and speaker choosers, the default-headphone star, the about box
// and the colour mode, the greying of a section whose switch is off, the
// resize corner, the small-screen size request and the ready message.
// Expects: the bridge (SAMFUI, the text codecs, ControlSetup and
// ArbitraryMessage events, GetControlByParamId), the control classes, the
// markup's ids, Bootstrap's dialogs; from the room and chart scripts
// dialogOf, DrawRoom, window.updateRoomDefaultStar and
// document.headphonesChart, the last three used only when present.
//
// Texts from the plug-in (model names, preset names) reach the page as text
// (textContent, new Option, value), never as markup.

document.plugInfo = { dark: 0 };
var headphonesJsonBuffer = '';   // bytes (one character each) of the headphone list pieces
window.headphoneDefault = '';
window.roomDefaultPreset = '';
window.lastRoomData = undefined;
window.pendingHeadphoneResponse = undefined;

var kTagPlugInfo = -2;
var kTagRoomSimData = 1;
var kTagHeadphonesJson = 2;
var kTagHeadphoneResponse = 3;
var kTagHeadphoneImage = 4;
var kTagAdditionalComponents = 5;
var kTagMessageAnswer = 6;
var kTagSpeakersJson = 7;
var kTagHeadphonesJsonChunk = 8;
var kTagRoomPresetsList = 13;
var kTagSetDefaultHeadphone = 15;
var kTagUIReady = 16;
var kTagSelectHeadphone = 103;
var kTagSelectSpeaker = 105;
var kTagUpdatePreferences = 999;
var kTagResizeEditor = -99;

function byId(id) {
  return document.getElementById(id);
}

function replaceOptions(select, options) {
  while (select.options.length) select.remove(0);
  options.forEach(function (o) { select.add(o); });
}

// --- Colour mode ------------------------------------------------------------------------
function handleUIModeChange(mode) {
  var m = String(mode);
  var theme;
  if (m === '1') theme = 'light';
  else if (m === '2') theme = 'dark';
  else if (m === '0') {
    var dark = window.matchMedia && window.matchMedia('(prefers-color-scheme: dark)').matches;
    theme = dark ? 'dark' : 'light';
  } else return;
  document.documentElement.setAttribute('data-bs-theme', theme);
}

// --- Section greying ----------------------------------------------------------------------
function updateSectionState(paramId, value) {
  var sectionId = paramId === 50 ? 'collapseHeadphones' : paramId === 52 ? 'collapseRoom' : null;
  if (!sectionId) return;
  var section = byId(sectionId);
  if (!section) return;
  var body = section.querySelector('.accordion-body') || section;
  body.classList.toggle('section-disabled', value === 0);
}

// --- Choosers -------------------------------------------------------------------------------
// One brand option per run of models with the same brand, after "None".
function brandOptions(models) {
  var options = [new Option('None', '-1')];
  var previous = null;
  models.forEach(function (m) {
    if (m.brand !== previous) options.push(new Option(m.brand, m.brand));
    previous = m.brand;
  });
  return options;
}

// Names in natural order: a run of digits counts by its value ("DT 240"
// before "DT 1770"), other text letter by letter with case ignored; a run of
// digits comes before other text at the same place.
function naturalCompare(a, b) {
  var runs = /\d+|\D+/g;
  var x = String(a).match(runs) || [];
  var y = String(b).match(runs) || [];
  for (var i = 0; i < x.length && i < y.length; ++i) {
    var xDigits = /^\d/.test(x[i]);
    var yDigits = /^\d/.test(y[i]);
    if (xDigits !== yDigits) return xDigits ? -1 : 1;
    var p = xDigits ? x[i].replace(/^0+(?=\d)/, '') : x[i].toLowerCase();
    var q = yDigits ? y[i].replace(/^0+(?=\d)/, '') : y[i].toLowerCase();
    if (xDigits && p.length !== q.length) return p.length - q.length;
    if (p !== q) return p < q ? -1 : 1;
  }
  return x.length - y.length;
}

// The models of one brand in natural order of their names (equal names in
// list order); each option's value is the model's position in the list.
// `kept` (optional, see modelNotListed): a model the list lacks, listed
// among its brand's models by an option marked data-kept, whose value is no
// position.
function modelOptions(models, brand, kept) {
  if (brand === '-1') return [new Option('Flat', '-1')];
  var rows = [];
  models.forEach(function (m, i) {
    if (m.brand === brand) rows.push({ name: m.model, index: i });
  });
  if (kept && kept.brand === brand) rows.push({ name: kept.model, index: -1 });
  rows.sort(function (r, t) { return naturalCompare(r.name, t.name) || r.index - t.index; });
  return rows.map(function (r) {
    if (r.index >= 0) return new Option(r.name, String(r.index));
    var option = new Option(r.name, '');
    option.setAttribute('data-kept', '');
    return option;
  });
}

// Whether a chooser's model list holds the model the list lacks.
function keptInChooser(modelSelect) {
  var option = modelSelect.options[modelSelect.selectedIndex];
  return !!option && option.hasAttribute('data-kept');
}

// Shows the model at `index` of `models` in a chooser's two lists: its brand
// selected, the model list refilled for that brand; -1 selects None.
// `kept` as for modelOptions.
function showInChooser(brandSelect, modelSelect, models, index, kept) {
  brandSelect.value = index >= 0 ? models[index].brand : '-1';
  if (brandSelect.selectedIndex < 0) brandSelect.selectedIndex = 0;
  replaceOptions(modelSelect, modelOptions(models, brandSelect.value, kept));
  if (index >= 0) modelSelect.value = String(index);
}

// Position in `models` of the first model named `name` ("Brand Model"); -1
// for "None Flat" and for a name not listed.
function positionOfName(models, name) {
  for (var i = 0; i < models.length; ++i) {
    if (models[i].brand + ' ' + models[i].model === name) return i;
  }
  return -1;
}

// The model a chooser's lists hold, as brand, model and position in
// `models` (the list its options were made from); null for None.
function modelInChooser(modelSelect, models) {
  var option = modelSelect.options[modelSelect.selectedIndex];
  var index = option ? parseInt(option.value, 10) : -1;
  if (!(index >= 0 && index < models.length)) return null;
  return { brand: models[index].brand, model: models[index].model, index: index };
}

// Position in `models` of the model `held` names: its old position while
// that still holds the same brand and model, else the first that does; -1
// when the list no longer has it.
function positionInList(models, held) {
  var same = function (m) { return m.brand === held.brand && m.model === held.model; };
  if (held.index < models.length && same(models[held.index])) return held.index;
  for (var i = 0; i < models.length; ++i) {
    if (same(models[i])) return i;
  }
  return -1;
}

function chosenName(brandSelect, modelSelect) {
  var b = brandSelect.options[brandSelect.selectedIndex];
  var m = modelSelect.options[modelSelect.selectedIndex];
  return { text: (b ? b.text : 'None') + ' ' + (m ? m.text : 'Flat'), value: m ? m.value : '-1' };
}

// The name a chooser field shows for a list's `selected`: none chosen (an
// empty or missing name) reads "None Flat", never an empty field.
function shownModelName(selected) {
  return typeof selected === 'string' && selected !== '' ? selected : 'None Flat';
}

// Models of a list document, none when it has no list.
function listedModels(doc) {
  return doc && Array.isArray(doc.models) ? doc.models : [];
}

// The model `name` (a field's) when `models` lacks it, a restored state's
// model from another computer, as the chooser lists it: under the longest
// listed brand its name starts with, else under the text before its first
// space. null when the list has it or the name is none.
function modelNotListed(models, name) {
  if (name === '' || name === 'None Flat') return null;
  var brand = null;
  for (var i = 0; i < models.length; ++i) {
    var b = models[i].brand;
    if (b + ' ' + models[i].model === name) return null;
    if (name.indexOf(b + ' ') === 0 && (brand === null || b.length > brand.length)) brand = b;
  }
  if (brand === null) {
    var space = name.indexOf(' ');
    brand = space < 0 ? name : name.slice(0, space);
  }
  var listedBrand = models.some(function (m) { return m.brand === brand; });
  return { brand: brand, model: name.slice(brand.length + 1), listedBrand: listedBrand };
}

// A model chooser: the read-only field that names the model playing, and a
// dialog with a brand list, a model list and Ok. `ids` names the elements
// ({field, brand, model, dialog, ok}); Ok posts `selectTag` with the picked
// model's position ("-1" for none), then calls `chosen(name)`.
//
// The dialog opens on the model the field names, and Ok with that model
// picked posts nothing: what plays stays as it is (a restored state's bands,
// bands the host moved since), where selecting the model again would read
// its profile anew. A model the field names that the list lacks (a
// restored state's model from another computer) is listed under its brand,
// by an option that names no position.
function ModelChooser(ids, selectTag, chosen) {
  this.ids = ids;
  this.selectTag = selectTag;
  this.chosen = chosen;
  this.models = [];   // the list the options are made from
  this.kept = null;   // the model the field names that the list lacks (modelNotListed)
  this.attached = false;
}

ModelChooser.prototype.elements = function () {
  var e = { field: byId(this.ids.field), brand: byId(this.ids.brand), model: byId(this.ids.model) };
  return e.field && e.brand && e.model ? e : null;
};

// Fills the brand list for the field's name: a model the list lacks is
// listed under its brand, which is one of its own after the listed ones
// when no model has it.
ModelChooser.prototype.fillBrands = function (e) {
  this.kept = modelNotListed(this.models, e.field.value);
  var brands = brandOptions(this.models);
  if (this.kept && !this.kept.listedBrand) brands.push(new Option(this.kept.brand, this.kept.brand));
  replaceOptions(e.brand, brands);
};

// Shows the model the field names in both lists, as fillBrands listed it.
ModelChooser.prototype.showFieldModel = function (e) {
  if (!this.kept) {
    showInChooser(e.brand, e.model, this.models, positionOfName(this.models, e.field.value));
    return;
  }
  e.brand.value = this.kept.brand;
  replaceOptions(e.model, modelOptions(this.models, e.brand.value, this.kept));
  e.model.value = '';  // the one option that names no position
};

// Whether the model list's pick is the model the field names: the listed
// one, None for "None Flat", or the one listed for a model the list lacks.
ModelChooser.prototype.picksFieldModel = function (e) {
  var option = e.model.options[e.model.selectedIndex];
  if (!option) return false;
  if (this.kept) return option.hasAttribute('data-kept');
  return option.value === String(positionOfName(this.models, e.field.value));
};

ModelChooser.prototype.attach = function (e) {
  if (this.attached) return;
  this.attached = true;
  var self = this;
  e.brand.addEventListener('change', function () {
    replaceOptions(e.model, modelOptions(self.models, e.brand.value, self.kept));
  });
  var ok = byId(this.ids.ok);
  if (ok) {
    ok.addEventListener('click', function () {
      if (self.picksFieldModel(e)) return;
      var picked = chosenName(e.brand, e.model);
      e.field.value = picked.text;
      SAMFUI(self.selectTag, -1, picked.value);
      self.chosen(picked.text);
    });
  }
  var dialog = byId(this.ids.dialog);
  if (dialog) {
    dialog.addEventListener('show.bs.modal', function () {
      self.fillBrands(e);
      self.showFieldModel(e);
    });
  }
};

// Takes a list document, after which the field names `name`; false when the
// chooser's elements are missing. A list can come while the dialog is open
// (a host restoring a state sends every list again): the lists keep the
// brand and model they held, at their places in the new list, so Ok sends
// what the dialog shows. A model the new list no longer has, or the model
// the old list lacked, gives way to the model the field names, as when the
// dialog opens.
ModelChooser.prototype.takeList = function (doc, name) {
  var previous = this.models;
  this.models = listedModels(doc);
  var e = this.elements();
  if (!e) return false;
  var held = modelInChooser(e.model, previous);
  var heldKept = keptInChooser(e.model);
  this.attach(e);
  e.field.value = name;
  var index = held ? positionInList(this.models, held) : -1;
  this.fillBrands(e);
  if (heldKept || (held && index < 0)) this.showFieldModel(e);
  else showInChooser(e.brand, e.model, this.models, index, this.kept);
  return true;
};

// The headphone chosen with Ok while a list was coming in pieces: that list
// was made before the plug-in heard of the choice, so its `selected` is
// older than what plays.
var headphoneChosenDuringList = null;

var headphoneChooser = new ModelChooser(
  { field: 'headphones', brand: 'headphoneBrand', model: 'headphoneModel', dialog: 'headphonesModal',
    ok: 'headphoneModalOk' },
  kTagSelectHeadphone,
  function (name) {
    if (headphonesJsonBuffer !== '') headphoneChosenDuringList = name;
    window.updateHeadphoneDefaultStar();
  });

var speakerChooser = new ModelChooser(
  { field: 'speakers', brand: 'speakerBrand', model: 'speakerModel', dialog: 'speakersModal', ok: 'speakerModalOk' },
  kTagSelectSpeaker,
  function () {});

// `chosenMeanwhile`: the name the field keeps instead of the list's
// `selected` (null: the list's own).
function onHeadphoneList(doc, chosenMeanwhile) {
  document.headphones = doc;
  var name = typeof chosenMeanwhile === 'string' ? chosenMeanwhile : shownModelName(doc.selected);
  if (!headphoneChooser.takeList(doc, name)) return;
  window.headphoneDefault = typeof doc.default === 'string' ? doc.default : '';
  window.updateHeadphoneDefaultStar();
}

function onSpeakerList(doc) {
  document.speakers = doc;
  speakerChooser.takeList(doc, shownModelName(doc.selected));
}

// --- Default headphone star ------------------------------------------------------------------
window.updateHeadphoneDefaultStar = function () {
  var field = byId('headphones');
  var button = byId('setDefaultHeadphoneBtn');
  if (!field || !button) return;
  var icon = button.querySelector('i');
  var isDefault = field.value !== '' && field.value === window.headphoneDefault;
  if (icon) {
    icon.classList.toggle('bi-star-fill', isDefault);
    icon.classList.toggle('bi-star', !isDefault);
    icon.style.color = isDefault ? 'var(--vz-tertiary)' : '';
  }
  button.title = isDefault ? 'Unset as Default' : 'Set as Default';
};

function onDefaultHeadphoneClick() {
  var name = byId('headphones').value;
  if (name === '' || name === 'None Flat' || name === 'None') return;
  var posted = name === window.headphoneDefault ? '' : name;
  SAMFUI(kTagSetDefaultHeadphone, -1, posted);
  window.headphoneDefault = posted;
  window.updateHeadphoneDefaultStar();
}

// --- Room preset list ----------------------------------------------------------------------------
function onRoomPresetList(text) {
  var doc;
  try {
    doc = JSON.parse(text);
  } catch (e) {
    console.error('Error parsing room presets:', e);
    return;
  }
  var names = [];
  var selected = '';
  var defaultName = '';
  if (Array.isArray(doc)) {
    names = doc;
  } else if (doc && typeof doc === 'object') {
    names = Array.isArray(doc.presets) ? doc.presets : [];
    selected = typeof doc.selected === 'string' ? doc.selected : '';
    defaultName = typeof doc.default === 'string' ? doc.default : '';
  }
  window.roomDefaultPreset = defaultName;
  var select = byId('roomPresetSelect');
  if (!select) return;
  var values = [''];
  var selectedIndex = 0;
  names.forEach(function (name) {
    var n = String(name);
    if (n === selected && selected !== '') selectedIndex = values.length;
    values.push(n);
  });
  // The same list again (it is asked for each time it opens): the options
  // stay as they are, so an open list is not redrawn under the pointer.
  var shown = Array.prototype.map.call(select.options, function (o) { return o.value; });
  var same = shown.length === values.length && values.every(function (v, i) { return v === shown[i]; });
  if (!same) {
    var first = new Option('Select Preset', '');
    first.disabled = true;
    replaceOptions(select, [first].concat(values.slice(1).map(function (n) { return new Option(n, n); })));
  }
  if (select.selectedIndex !== selectedIndex) select.selectedIndex = selectedIndex;
  if (typeof window.updateRoomDefaultStar === 'function') window.updateRoomDefaultStar();
}

// --- About box ---------------------------------------------------------------------------------------
// Replaces the place-holders of the about box in its text nodes; the
// elements and their handlers stay.
function fillAboutBox(info) {
  var box = byId('aboutModal');
  if (!box) return;
  var values = {
    '{plugInfo.version}': info.version,
    '{plugInfo.buildDate}': info.buildDate,
    '{plugInfo.copyright}': info.copyright,
  };
  var walker = document.createTreeWalker(box, NodeFilter.SHOW_TEXT);
  for (var node = walker.nextNode(); node; node = walker.nextNode()) {
    var text = node.nodeValue;
    Object.keys(values).forEach(function (key) {
      if (text.indexOf(key) >= 0) text = text.split(key).join(values[key] === undefined ? '' : String(values[key]));
    });
    if (text !== node.nodeValue) node.nodeValue = text;
  }
}

// --- Answers -------------------------------------------------------------------------------------------
// The plug-in answers the page's saves, loads and preference changes: an
// alert says why one had no effect, or, for one that took effect, what the
// user should know of it (its note: a profile saved while other files hold
// the same profile). The part of the page that sent the message then hears
// whether it took effect (a dialog stays open with what was typed until it
// did); tag 0 answers no message.
window.pluginAnswerHandlers = window.pluginAnswerHandlers || {};
function onMessageAnswer(doc) {
  var said = doc && typeof doc.alert === 'string' ? doc.alert : '';
  var note = doc && typeof doc.note === 'string' ? doc.note : '';
  if (said || note) alert(said || note);
  var handler = doc ? window.pluginAnswerHandlers[Number(doc.answers)] : undefined;
  if (typeof handler === 'function') handler(said === '');
}

// --- Data messages -----------------------------------------------------------------------------------
function applyHeadphoneResponse(values) {
  var chart = document.headphonesChart;
  if (!chart) {
    window.pendingHeadphoneResponse = values;
    return;
  }
  var points = chart.data.datasets[0].data;
  var n = Math.min(points.length, values.length);
  for (var i = 0; i < n; ++i) points[i].y = values[i];
  chart.update();
}

function cssUrl(text) {
  return 'url("' + text.replace(/["\\\n\r]/g, function (c) { return '\\' + c.charCodeAt(0).toString(16) + ' '; }) + '")';
}

function OnArbitraryMessage(tag, base64) {
  var bytes;
  try {
    bytes = base64ToByteString(base64);
  } catch (e) {
    return;
  }
  tag = Number(tag);
  if (tag === kTagHeadphonesJsonChunk) {
    headphonesJsonBuffer += bytes;
    return;
  }
  var text = byteStringToText(bytes);
  switch (tag) {
    case kTagPlugInfo: {
      var info = JSON.parse(text);
      document.plugInfo = info;
      fillAboutBox(info);
      handleUIModeChange(info.dark);
      break;
    }
    case kTagRoomSimData: {
      var room = JSON.parse(text);
      window.lastRoomData = room;
      if (typeof window.DrawRoom === 'function') window.DrawRoom(room);
      break;
    }
    case kTagHeadphonesJson: {
      var listText = text;
      var chosenMeanwhile = null;
      if (text === 'DONE') {
        listText = byteStringToText(headphonesJsonBuffer);
        headphonesJsonBuffer = '';
        chosenMeanwhile = headphoneChosenDuringList;
        headphoneChosenDuringList = null;
      }
      onHeadphoneList(JSON.parse(listText), chosenMeanwhile);
      break;
    }
    case kTagHeadphoneResponse: {
      var values;
      try {
        values = JSON.parse(text);
      } catch (e) {
        return;
      }
      if (Array.isArray(values)) applyHeadphoneResponse(values);
      break;
    }
    case kTagHeadphoneImage: {
      var container = byId('chart-container');
      // An empty picture removes it (an empty url() would ask for the page).
      if (container) container.style.backgroundImage = text === '' ? 'none' : cssUrl(text);
      break;
    }
    case kTagAdditionalComponents:
      console.log(text);
      try {
        (0, eval)(text);
      } catch (e) {
        console.error(e);
      }
      break;
    case kTagSpeakersJson:
      onSpeakerList(JSON.parse(text));
      break;
    case kTagRoomPresetsList:
      onRoomPresetList(text);
      break;
    case kTagMessageAnswer:
      onMessageAnswer(JSON.parse(text));
      break;
    default:
      break;
  }
}

// --- Resize corner and size requests ------------------------------------------------------------------
function isIOS() {
  var ua = navigator.userAgent || '';
  return /iPad|iPhone|iPod/.test(ua) || ua.indexOf('iOS') >= 0 ||
    (navigator.platform === 'MacIntel' && navigator.maxTouchPoints > 1);
}

function requestEditorSize(x, y) {
  SAMFUI(kTagResizeEditor, -1, JSON.stringify({ x: x, y: y }));
}

function addResizeCorner() {
  var corner = document.createElement('div');
  corner.id = 'resize-corner';
  var s = corner.style;
  s.position = 'absolute';
  s.right = '0';
  s.bottom = '0';
  s.width = '48px';
  s.height = '48px';
  s.boxSizing = 'border-box';
  s.borderBottom = '8px solid var(--vz-resize-corner, rgb(255,205,67))';
  s.borderRight = '8px solid var(--vz-resize-corner, rgb(255,205,67))';
  s.zIndex = '1001';
  s.cursor = 'nwse-resize';
  document.body.appendChild(corner);

  var following = false;
  corner.addEventListener('mousedown', function (e) {
    if (e.button !== 0) return;
    e.preventDefault();
    following = true;
  });
  window.addEventListener('mousemove', function (e) {
    if (!following) return;
    var x = Math.min(document.uimaxwidth, Math.max(document.uiminwidth, e.clientX));
    requestEditorSize(x, x / document.uiratio);
  });
  window.addEventListener('mouseup', function () { following = false; });
}

window.addEventListener('ControlSetup', function () {
  var root = document.documentElement;
  document.uiratio = root.clientWidth / root.clientHeight;
  document.uiminwidth = root.clientWidth / 2;
  document.uimaxwidth = root.clientWidth * 2;
  if (!isIOS()) addResizeCorner();
  if (window.screen && window.screen.height < 900) requestEditorSize(800, 600);
  [50, 52].forEach(function (paramId) {
    var control = GetControlByParamId(paramId)[0];
    if (!control) return;
    updateSectionState(paramId, control.fromNormalized(control.getValue()));
    control.setChangeCallback(function (plain) { updateSectionState(paramId, plain); });
  });
});

// --- Start -----------------------------------------------------------------------------------------------
window.addEventListener('DOMContentLoaded', function () {
  window.addEventListener('ArbitraryMessage', function (e) {
    try {
      OnArbitraryMessage(e.detail.tag, e.detail.value);
    } catch (err) {
      // A document that does not parse leaves the page as it was.
      debugLog('message', e.detail.tag, 'dropped:', err);
    }
  });

  var starButton = byId('setDefaultHeadphoneBtn');
  if (starButton) starButton.addEventListener('click', onDefaultHeadphoneClick);
  // The chooser opening has the plug-in read the preferences again, so the
  // star shows a default another instance stored (room script).
  var headphonesModal = byId('headphonesModal');
  if (headphonesModal && typeof window.askForSettingsFolder === 'function')
    headphonesModal.addEventListener('show.bs.modal', window.askForSettingsFolder);

  // The headphone and speaker fields look like lists, and open their dialog
  // from the keyboard as a list opens: Enter, Space or ArrowDown.
  [['headphones', 'headphonesModal'], ['speakers', 'speakersModal']].forEach(function (pair) {
    var field = byId(pair[0]);
    var dialog = byId(pair[1]);
    if (!field || !dialog) return;
    field.addEventListener('keydown', function (e) {
      if (e.key !== 'Enter' && e.key !== ' ' && e.key !== 'ArrowDown') return;
      e.preventDefault();
      dialogOf(dialog).show(field);
    });
  });

  var modeList = byId('dark');
  if (modeList) {
    modeList.addEventListener('change', function () {
      handleUIModeChange(modeList.value);
      document.plugInfo.dark = Number(modeList.value);
      SAMFUI(kTagUpdatePreferences, -1, JSON.stringify({ dark: modeList.value }));
    });
  }
  var about = byId('aboutModal');
  if (about) {
    about.addEventListener('show.bs.modal', function () {
      if (modeList) modeList.value = String(document.plugInfo.dark);
    });
  }
  if (window.matchMedia) {
    var query = window.matchMedia('(prefers-color-scheme: dark)');
    var follow = function () { handleUIModeChange(document.plugInfo.dark); };
    if (query.addEventListener) query.addEventListener('change', follow);
    else if (query.addListener) query.addListener(follow);
  }

  if (typeof SAMFUI === 'function') SAMFUI(kTagUIReady, -1, 'READY');
  else window.addEventListener('load', function () { SAMFUI(kTagUIReady, -1, 'READY'); });
});
