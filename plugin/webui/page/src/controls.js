// Control classes: elements of the page bound to plug-in parameters.
//
// Owns: iControl (value, range, conversions, posting, peers), iDraggable
// (mouse, touch, wheel, Shift), iVerticalFader, iRotatingKnob, iSwitch,
// iSelect, and the reading of typed numbers that the value fields and the
// custom headphone dialog share (readTypedNumber, typedMarkText,
// setTypedFieldMark). A control keeps the parameter's normalized value
// (0..1), posts each change with SPVFUI and keeps other controls of the same
// parameter in step without posting for them.
// Expects: the bridge script (SPVFUI, GetControlByParamId, controls), which
// creates the controls when the parameter list arrives and feeds them the
// plug-in's values; the markup's elements (a fader holds a ".cursor", a knob
// a ".rotator"; value fields are text inputs).

// --- Element.matches / Element.closest for older web views -----------------------------
if (!Element.prototype.closest) {
  if (!Element.prototype.matches) {
    Element.prototype.matches = Element.prototype.msMatchesSelector ||
      Element.prototype.webkitMatchesSelector ||
      function (selector) {
        var found = (this.document || this.ownerDocument).querySelectorAll(selector);
        var i = found.length;
        while (--i >= 0 && found.item(i) !== this) { /* search */ }
        return i > -1;
      };
  }
  Element.prototype.closest = function (selector) {
    for (var el = this; el && el.nodeType === 1; el = el.parentElement) {
      if (el.matches(selector)) return el;
    }
    return null;
  };
}

function finiteOr(value, fallback) {
  if (value === null || value === undefined || value === '') return fallback;
  var n = Number(value);
  return isFinite(n) ? n : fallback;
}

function clamp(v, lo, hi) {
  return Math.min(hi, Math.max(lo, v));
}

// --- iControl --------------------------------------------------------------------------------
class iControl {
  constructor(id, description) {
    this.element = document.getElementById(id);
    this.element.control = this;
    this._paramIdx = -1;
    this._minVal = 0;
    this._maxVal = 1;
    this._defaultVal = 0;
    this._stepRaw = 0;
    this._step = 10;
    this._displayType = 0;
    this._label = '';
    this._captured = false;
    this._informHostOfParamChange = true;
    this._suppressDomChange = false;
    this._pendingValue = null;
    this._rafPending = false;
    this._deferWhileCaptured = true;
    this._dragThresholdFactor = 0.25;
    this._changeCallback = function () {};
    this._uniqueId = 'control_' + Date.now() + '_' + Math.random().toString(36).slice(2, 11);
    if (description) this.setParamData(description);
    this._value = clamp(this.toNormalized(this._defaultVal), 0, 1) || 0;

    var self = this;
    this.element.addEventListener('dblclick', function () {
      self.setValue(self.toNormalized(self._defaultVal));
    });
    // Drawn again whenever its size changes: when it becomes visible (a
    // section opening, which grows it over a transition) and when it
    // scales with the window.
    new ResizeObserver(function () {
      if (self.element.offsetHeight > 0) self._draw();
    }).observe(this.element);
  }

  setParamData(description) {
    if (!description) return;
    this._paramIdx = finiteOr(description.id, this._paramIdx);
    this._minVal = finiteOr(description.min, this._minVal);
    this._maxVal = finiteOr(description.max, this._maxVal);
    this._defaultVal = finiteOr(description.default, this._defaultVal);
    var step = Number(description.step);
    var hasStep = description.step !== null && description.step !== '' && isFinite(step) && step > 0;
    this._stepRaw = hasStep ? step : 0;
    this._step = hasStep ? 1 / step : 1;
    this._displayType = finiteOr(description.displayType, 0);
    this._label = description.label === null || description.label === undefined ? '' : description.label;
  }

  // Plain value from normalized, by display type.
  fromNormalized(n) {
    var min = this._minVal;
    var max = this._maxVal;
    var r = max - min;
    switch (this._displayType) {
      case 0: return min + r * n;
      case 1: {
        var a = Math.log(Math.max(min, 0.000001));
        var b = Math.log(max / Math.max(min, 0.000001));
        return Math.exp(a + n * b);
      }
      case 3: return min + Math.pow(n, 0.5) * r;
      case 4: return min + Math.pow(n, 2) * r;
      case 5: return min + Math.pow(n, 0.3) * r;
      case 6: return min + Math.pow(n, 3) * r;
      default: return NaN; // 2, exponential: not converted
    }
  }

  // Normalized value from plain, by display type.
  toNormalized(x) {
    var min = this._minVal;
    var max = this._maxVal;
    var r = max - min;
    switch (this._displayType) {
      case 0: return (x - min) / r;
      case 1: {
        var a = Math.log(Math.max(min, 0.000001));
        var b = Math.log(max / Math.max(min, 0.000001));
        return (Math.log(x) - a) / b;
      }
      case 3: return Math.pow((x - min) / r, 2);
      case 4: return Math.pow((x - min) / r, 0.5);
      case 5: return Math.pow((x - min) / r, 1 / 0.3);
      case 6: return Math.pow((x - min) / r, 1 / 3);
      default: return NaN;
    }
  }

  getValue() { return this._value; }
  getParamIdx() { return this._paramIdx; }
  getDomElement() { return this.element; }
  setCaptured(captured) { this._captured = !!captured; }
  isCaptured() { return this._captured; }
  setInformHostOfParamChange(inform) { this._informHostOfParamChange = !!inform; }
  setChangeCallback(callback) { this._changeCallback = typeof callback === 'function' ? callback : function () {}; }

  // Draws the current value; subclasses override.
  _draw() {}

  // While dragging, a step smaller than a quarter of one parameter step is
  // not applied (it only becomes pending), so a shaking hand does not post.
  _threshold() {
    if (!this._captured) return 0;
    var plain = this.fromNormalized(this._value);
    var next = clamp(plain + this._stepRaw, this._minVal, this._maxVal);
    var t = Math.abs(this.toNormalized(next) - this._value) * this._dragThresholdFactor;
    return isFinite(t) ? t : 0;
  }

  setValue(v) {
    if (typeof v !== 'number' || isNaN(v)) return;
    v = clamp(v, 0, 1);
    var current = this._value;
    if (Math.abs(v - current) < this._threshold()) {
      this._pendingValue = v;
    } else if (v !== current) {
      this._value = v;
      this._pendingValue = v;
      this._draw();
    }
    if (this._captured && this._deferWhileCaptured) {
      // At most one change per animation frame reaches the plug-in.
      if (!this._rafPending) {
        var self = this;
        this._rafPending = true;
        requestAnimationFrame(function () {
          self._rafPending = false;
          if (self._pendingValue !== null) {
            var pending = self._pendingValue;
            self._pendingValue = null;
            self._flushChange(pending);
          }
        });
      }
      return;
    }
    if (this._pendingValue !== null) {
      var pending = this._pendingValue;
      this._pendingValue = null;
      this._flushChange(pending);
    }
  }

  _flushChange(peerValue) {
    if (this._informHostOfParamChange) SPVFUI(this._paramIdx, this._value);
    this._changeCallback(this.fromNormalized(this._value));
    if (!this._suppressDomChange) this.element.dispatchEvent(new Event('change'));
    if (!this._informHostOfParamChange) return;
    var self = this;
    GetControlByParamId(this._paramIdx).forEach(function (peer) {
      if (peer === self) return;
      var suppressed = peer._suppressDomChange;
      var inform = peer._informHostOfParamChange;
      peer._suppressDomChange = true;
      peer.setInformHostOfParamChange(false);
      try {
        peer.setValue(peerValue);
      } finally {
        peer._suppressDomChange = suppressed;
        peer.setInformHostOfParamChange(inform);
      }
    });
  }

  // A plain value to the nearest multiple of the step.
  _roundedToStep(plain) {
    return Math.round(plain * this._step) / this._step;
  }

  // The plain value to the nearest multiple of the step, as the value fields
  // show it.
  _displayText() {
    var plain = this.fromNormalized(this._value);
    if (!isFinite(plain)) return '';
    return String(this._roundedToStep(plain));
  }
}

// --- iDraggable -------------------------------------------------------------------------------
class iDraggable extends iControl {
  constructor(id, description, horizontal) {
    super(id, description);
    this._horizontal = !!horizontal;
    this._gearing = this._horizontal ? 2 : 4;
    this._shiftDown = false;
    this._lastPos = null;
    this._size = 0;
    var self = this;
    var el = this.element;

    this._measure();
    new MutationObserver(function () { self._measure(); })
      .observe(el, { attributes: true, childList: true });

    el.addEventListener('mousemove', function () {
      el.style.cursor = self._captured ? '' : (self._horizontal ? 'ew-resize' : 'ns-resize');
    });
    el.addEventListener('mouseleave', function () { el.style.cursor = 'initial'; });

    el.addEventListener('mousedown', function (e) {
      if (e.button !== 0) return;
      e.preventDefault();
      self._press(e.clientX, e.clientY);
    });
    el.addEventListener('touchstart', function (e) {
      if (!e.touches.length) return;
      e.preventDefault();
      self._press(e.touches[0].clientX, e.touches[0].clientY);
    }, { passive: false });

    document.addEventListener('mousemove', function (e) {
      if (!self._captured) return;
      self._move(e.clientX, e.clientY, (e.buttons & 1) !== 0);
    });
    el.addEventListener('touchmove', function (e) {
      if (!self._captured || !e.touches.length) return;
      e.preventDefault();
      self._move(e.touches[0].clientX, e.touches[0].clientY, true);
    }, { passive: false });

    document.addEventListener('mouseup', function (e) { self._release(e.target); });
    el.addEventListener('touchend', function (e) { self._release(e.target); });

    el.addEventListener('wheel', function (e) {
      e.preventDefault();
      var delta = (e.deltaY / 100) * 0.05 / self._gearing;
      self.setValue(self._value + (self._horizontal ? delta : -delta));
    }, { passive: false });

    // Shift gears down four times while it is held; key repeats change nothing.
    document.addEventListener('keydown', function (e) {
      if (e.key === 'Shift' && !self._shiftDown) {
        self._shiftDown = true;
        self._gearing *= 4;
      }
    });
    document.addEventListener('keyup', function (e) {
      if (e.key === 'Shift' && self._shiftDown) {
        self._shiftDown = false;
        self._gearing /= 4;
      }
    });
    // A Shift released while the page had no focus sends no key-up.
    window.addEventListener('blur', function () {
      if (self._shiftDown) {
        self._shiftDown = false;
        self._gearing /= 4;
      }
    });
  }

  // Subclasses set their own gearing after construction, Shift kept.
  _setGearing(gearing) {
    this._gearing = this._shiftDown ? gearing * 4 : gearing;
  }

  _measure() {
    this._size = this._horizontal ? this.element.offsetWidth : this.element.offsetHeight;
  }

  _press(x, y) {
    var self = this;
    controls.forEach(function (c) {
      if (c !== self && c.isCaptured() && typeof c._endDrag === 'function') c._endDrag();
    });
    this._measure();
    this._lastPos = this._horizontal ? x : y;
    this.setCaptured(true);
    this.element.classList.add('captured-control');
  }

  _move(x, y, buttonDown) {
    var pos = this._horizontal ? x : y;
    var delta = 0;
    if (buttonDown && this._lastPos !== null && this._size > 0) {
      var travel = this._horizontal ? pos - this._lastPos : this._lastPos - pos;
      delta = travel / this._size * 0.5 / this._gearing;
    }
    this.setValue(this._value + delta);
    this._lastPos = pos;
  }

  _endDrag() {
    this.setCaptured(false);
    this._lastPos = null;
    this.element.classList.remove('captured-control');
  }

  _release(target) {
    if (!this._captured) return;
    if (target && (target.tagName === 'SELECT' || target.tagName === 'OPTION')) return;
    this._endDrag();
    if (document.activeElement && document.activeElement !== document.body) document.activeElement.blur();
    this.element.blur();
  }
}

// A number read whole, as a field or an imported file holds it: digits with
// at most one decimal point or comma ("105,5" is 105.5) and a sign; NaN for
// anything else ("2 kHz", "Q 2", "1.000,5", ""). With `thousands` set, a
// comma after one to three leading digits and followed by exactly three
// ("1,000", "20,000") may group thousands as well as mark decimals, and
// reads as no number rather than as either. Digits past the largest number
// are no number either.
function parseWholeDecimal(text, thousands) {
  var t = String(text).trim();
  if (!/^[+\-]?(\d+([.,]\d*)?|[.,]\d+)$/.test(t)) return NaN;
  if (thousands && /^[+\-]?[1-9]\d{0,2},\d{3}$/.test(t)) return NaN;
  var n = parseFloat(t.replace(',', '.'));
  return isFinite(n) ? n : NaN;
}

// The units a typed number may carry after it, by the unit label of its
// parameter (the parameter list's "label"), and what each multiplies the
// number by: "2k", "12 kHz", "250 Hz" in a frequency, "-3 dB" in a gain,
// "50 %" in a percent, in any letter case. A parameter of any other label
// takes a bare number.
var kTypedUnits = {
  'Hz': { hz: 1, k: 1000, khz: 1000 },
  'dB': { db: 1 },
  '%': { '%': 1 }
};

// The text of a field read as an engineer types it, for a parameter whose
// unit label is `label`: {n, why, readings}. `n` is the number it stands
// for, NaN when none, and `why` then says why: "empty"; "none" ("Q 2",
// "2 kHz" in a gain, "4kk"); "ambiguous", for a frequency with a point or
// comma after one to three digits and before exactly three ("1,000",
// "8.000"), which may group thousands as well as mark decimals, with
// `readings`, the two numbers it may mean. A number may carry a sign (+, -
// or the minus sign U+2212 that pages copied from the web carry) and a unit
// of its parameter; before a k or kHz a point or comma marks decimals
// ("2,5k"), as no one groups thousands of kilohertz.
function readTypedNumber(text, label) {
  var t = String(text).trim().replace(/^\u2212/, '-');
  if (t === '') return { n: NaN, why: 'empty' };
  var parts = /^(.*?)\s*([a-z%]*)$/i.exec(t);
  var units = Object.prototype.hasOwnProperty.call(kTypedUnits, label) ? kTypedUnits[label] : {};
  var unit = parts[2].toLowerCase();
  var factor = unit === '' ? 1 : Object.prototype.hasOwnProperty.call(units, unit) ? units[unit] : NaN;
  var number = parts[1];
  if (label === 'Hz' && factor === 1 && /^[+\-]?[1-9]\d{0,2}[.,]\d{3}$/.test(number)) {
    var decimal = parseWholeDecimal(number);
    return { n: NaN, why: 'ambiguous', readings: [decimal, Math.round(decimal * 1000)] };
  }
  var n = factor ? parseWholeDecimal(number) * factor : NaN;
  return isFinite(n) ? { n: n, why: null } : { n: NaN, why: 'none' };
}

// A text as a message quotes it: at most 60 characters, "…" for the rest.
function quotedText(text) {
  var t = String(text);
  return t.length > 60 ? t.slice(0, 60) + '\u2026' : t;
}

// A typed text that was not taken as it stood, in words, as a field's
// tooltip or a line of a message says it. `mark` is {typed, why, readings,
// range, label}: `why` is one of readTypedNumber's, "held" (held to `range`,
// [min, max]) or "zero" (a value no band plays), `label` the parameter's
// unit label; `place` names the field ("Row 4 Freq") or is empty, as in the
// field's own tooltip; `outcome` is what comes of it ("1000 is sent", "the
// value stays 50"): '"8.000" may mean 8 or 8000 Hz: 1000 is sent', '"30k"
// is held to the range 20 to 20000 Hz: 20000 is sent', 'Row 2 Q is empty:
// 1.0 is sent', '"Q 2" is no number: the value stays 50'.
function typedMarkText(mark, place, outcome) {
  var unit = mark.label ? ' ' + mark.label : '';
  var reason;
  if (mark.why === 'ambiguous') {
    reason = 'may mean ' + mark.readings[0] + ' or ' + mark.readings[1] + unit;
  } else if (mark.why === 'held') {
    var text = function (n) { return String(Number(n.toFixed(3))); };
    reason = 'is held to the range ' + text(mark.range[0]) + ' to ' + text(mark.range[1]) + unit;
  } else {
    reason = mark.why === 'zero' ? 'is no value a band plays' : 'is no number';
  }
  var said = mark.typed === '' ? (place ? place + ' is empty' : 'Empty') :
    (place ? place + ' ' : '') + '"' + quotedText(mark.typed) + '" ' + reason;
  return said + ': ' + outcome;
}

// Marks a field whose text was not taken as it stood: red, with `text` (see
// typedMarkText) as its tooltip; or takes the mark away (`text` null).
function setTypedFieldMark(field, text) {
  field.classList.toggle('is-invalid', !!text);
  if (text) {
    field.setAttribute('aria-invalid', 'true');
    field.title = text;
  } else if (field.hasAttribute('aria-invalid')) {
    field.removeAttribute('aria-invalid');
    field.removeAttribute('title');
  }
}

// ArrowUp and ArrowDown in a number field (a text field, so a decimal comma
// can be typed) step its number by `step`, as a number input would; the
// text is changed as if typed. `limits` ({min, max, read}, each optional)
// keeps the step inside the range, and `read` gives the number the field's
// text stands for (its default when it holds none); without it a field
// with no number steps from 0.
function stepDecimalField(field, e, step, limits) {
  if (e.key !== 'ArrowUp' && e.key !== 'ArrowDown') return false;
  e.preventDefault();
  var range = limits || {};
  var n = range.read ? range.read(field.value) : parseWholeDecimal(field.value);
  if (!isFinite(n)) n = 0;
  var next = n + (e.key === 'ArrowUp' ? step : -step);
  if (isFinite(range.min)) next = Math.max(range.min, next);
  if (isFinite(range.max)) next = Math.min(range.max, next);
  var decimals = Math.max(0, Math.ceil(-Math.log10(step) - 1e-9));
  field.value = next.toFixed(decimals);
  field.dispatchEvent(new Event('input'));
  return true;
}

// A number field under a fader or knob: shows the value, takes a typed one
// on Enter or when the field is left; Escape puts the shown value back and
// takes nothing. A typed value is read as readTypedNumber reads it, with the
// units of the control's parameter, and taken to the nearest multiple of the
// step the field shows, so the field shows what was posted. Text that holds
// no number (or a frequency that may mean two) posts nothing, and a value
// beyond the range posts the range's end: the field is marked with what came
// of it until it is typed in, left, or shows another value. A field left
// without typing changes nothing (its text is the value rounded to the step,
// not the value).
function bindValueField(control, fieldId) {
  var field = document.getElementById(fieldId);
  if (!field) return null;
  var edited = false;
  field.addEventListener('click', function () { field.select(); });
  field.addEventListener('input', function () {
    edited = true;
    setTypedFieldMark(field, null);
  });
  function take() {
    var typed = field.value.trim();
    var read = edited ? readTypedNumber(typed, control._label) : { n: NaN, why: null };
    var why = read.why;
    var range = [control._minVal, control._maxVal];
    if (isFinite(read.n)) {
      var rounded = control._roundedToStep(read.n);
      var shown = clamp(rounded, range[0], range[1]);
      control.setValue(control.toNormalized(shown));
      if (shown !== rounded) why = 'held';
    }
    edited = false;
    field.value = control._displayText();
    var mark = { typed: typed, why: why, readings: read.readings, range: range, label: control._label };
    setTypedFieldMark(field, why ? typedMarkText(mark, '',
      why === 'held' ? field.value + ' is sent' : 'the value stays ' + field.value) : null);
  }
  field.addEventListener('blur', take);
  field.addEventListener('keydown', function (e) {
    var limits = {
      min: control._minVal,
      max: control._maxVal,
      read: function (text) {
        var n = readTypedNumber(text, control._label).n;
        return isFinite(n) ? n : control.fromNormalized(control._value);
      }
    };
    if (stepDecimalField(field, e, 1 / control._step, limits)) return;
    if (e.key === 'Escape') {
      e.preventDefault();
      edited = false;
      field.value = control._displayText();
      field.blur(); // takes nothing, and the mark away
    } else if (e.key === 'Enter') {
      e.preventDefault();
      field.blur(); // takes the value
    }
  });
  return field;
}

// Shows `text` in a value field that does not have the focus; its mark
// goes when what it shows changes (its words would no longer hold).
function showInValueField(field, text) {
  if (!field || document.activeElement === field || field.value === text) return;
  field.value = text;
  setTypedFieldMark(field, null);
}

// --- iVerticalFader ---------------------------------------------------------------------------
class iVerticalFader extends iDraggable {
  constructor(id, description, valueFieldId) {
    super(id, description, false);
    this._setGearing(0.5);
    this._cursor = this.element.querySelector('.cursor');
    this._field = bindValueField(this, valueFieldId);
    var self = this;
    window.addEventListener('resize', function () { self._draw(); });
    this._draw();
  }

  _draw() {
    if (this._cursor) {
      var travel = Math.max(0, this.element.clientHeight - this._cursor.offsetHeight);
      this._cursor.style.bottom = (this._value * travel) + 'px';
    }
    showInValueField(this._field, this._displayText());
  }
}

// --- iRotatingKnob ----------------------------------------------------------------------------
class iRotatingKnob extends iDraggable {
  constructor(id, description, valueFieldId) {
    super(id, description, false);
    this._setGearing(2);
    this._rotator = this.element.querySelector('.rotator');
    this._field = bindValueField(this, valueFieldId);
    this._draw();
  }

  _draw() {
    if (this._rotator) {
      var angle = clamp(-135 + 270 * this._value, -135, 135);
      this._rotator.style.transform = 'rotate(' + angle + 'deg)';
    }
    showInValueField(this._field, this._displayText());
  }
}

// --- iSwitch ----------------------------------------------------------------------------------
class iSwitch extends iControl {
  constructor(id, description) {
    super(id, description);
    var self = this;
    this.element.addEventListener('click', function (e) {
      e.stopPropagation();
      self.setValue(self._value >= 0.5 ? 0 : 1);
      self._draw();
      self.element.blur();
    });
    this._draw();
  }

  _draw() {
    var on = this._value === 1;
    if (this.element.type === 'checkbox') this.element.checked = on;
    else this.element.classList.toggle('on', on);
  }
}

// --- iSelect ----------------------------------------------------------------------------------
// The options' values are the parameter's plain values.
class iSelect extends iControl {
  constructor(id, description) {
    super(id, description);
    var self = this;
    this.element.addEventListener('change', function () {
      var plain = Number(self.element.value);
      var suppressed = self._suppressDomChange;
      self._suppressDomChange = true;
      try {
        self.setValue(self.toNormalized(plain));
      } finally {
        self._suppressDomChange = suppressed;
      }
      self.element.blur();
    });
    this._draw();
  }

  _draw() {
    var plain = Math.round(this.fromNormalized(this._value));
    var options = this.element.options;
    for (var i = 0; i < options.length; ++i) {
      if (Number(options[i].value) === plain) {
        this.element.selectedIndex = i;
        break;
      }
    }
  }
}
