// The page's half of the plug-in's page protocol.
//
// Owns: the functions the plug-in calls (SPVFD, SCVFD, SCMFD, SAMFD, SMMFD,
// SSMFD), the posting functions (SPVFUI, SAMFUI, SMMFUI, SSMFUI, EPCFUI,
// CTXMFUI), the registry of controls, their creation when the parameter list
// arrives, the queues that hold everything arriving before it, the context
// menu hook and the JSREADY announcement; also the text codecs of the data
// messages and a ResizeObserver stand-by for web views without one.
// Expects: IPlugSendMsg, injected by the plug-in's web view (absent when the
// page is opened on its own: nothing is posted then); the control classes of
// the next script, looked up only when the parameter list arrives.
//
// Texts travel as UTF-8: the page encodes what it posts as UTF-8 before
// base64, and decodes data messages as UTF-8 (the headphone list's pieces are
// joined as bytes first, see byteStringToText).

// --- ResizeObserver stand-by ---------------------------------------------------
// Polls the observed elements' offset size every 200 ms while any is
// observed and reports those whose size changed; observe reports at once.
if (typeof window.ResizeObserver === 'undefined') {
  window.ResizeObserver = (function () {
    function StandInResizeObserver(callback) {
      this._callback = callback;
      this._entries = [];
      this._timer = null;
    }
    function entryFor(target) {
      var w = target.offsetWidth;
      var h = target.offsetHeight;
      return { target: target, contentRect: { x: 0, y: 0, top: 0, left: 0, width: w, height: h } };
    }
    StandInResizeObserver.prototype._poll = function () {
      var changed = [];
      this._entries.forEach(function (e) {
        var w = e.target.offsetWidth;
        var h = e.target.offsetHeight;
        if (w !== e.width || h !== e.height) {
          e.width = w;
          e.height = h;
          changed.push(entryFor(e.target));
        }
      });
      if (changed.length) this._callback(changed, this);
    };
    StandInResizeObserver.prototype._update = function () {
      var self = this;
      if (this._entries.length && this._timer === null) {
        this._timer = setInterval(function () { self._poll(); }, 200);
      } else if (!this._entries.length && this._timer !== null) {
        clearInterval(this._timer);
        this._timer = null;
      }
    };
    StandInResizeObserver.prototype.observe = function (target) {
      if (this._entries.some(function (e) { return e.target === target; })) return;
      this._entries.push({ target: target, width: target.offsetWidth, height: target.offsetHeight });
      this._callback([entryFor(target)], this);
      this._update();
    };
    StandInResizeObserver.prototype.unobserve = function (target) {
      this._entries = this._entries.filter(function (e) { return e.target !== target; });
      this._update();
    };
    StandInResizeObserver.prototype.disconnect = function () {
      this._entries = [];
      this._update();
    };
    return StandInResizeObserver;
  })();
}

// --- Page state ------------------------------------------------------------------
var DEBUG = false;
var parameters = [];   // parameter descriptions, in arrival order
var controls = [];     // control objects, at most one per element id
var paramQueue = [];   // [index, value] from SPVFD before set-up
var eventQueue = [];   // ControlChange / ArbitraryMessage events before set-up
var scmfQueue = [];    // [ctrlTag, msgTag, size, text] from SCMFD before set-up
var setupReady = false;

function debugLog() {
  if (DEBUG || window.__DEBUG) console.log.apply(console, arguments);
}

// --- Text codecs --------------------------------------------------------------------
// base64 -> one character per byte (U+0000..U+00FF). Throws on bad base64.
function base64ToByteString(b64) {
  return atob(b64);
}

// One character per byte -> text, decoded as UTF-8 (an invalid sequence
// becomes U+FFFD, never an error).
function byteStringToText(bytes) {
  var n = bytes.length;
  var buffer = new Uint8Array(n);
  for (var i = 0; i < n; ++i) buffer[i] = bytes.charCodeAt(i) & 0xff;
  return new TextDecoder('utf-8').decode(buffer);
}

// base64 of UTF-8 bytes -> text.
function base64ToText(b64) {
  return byteStringToText(base64ToByteString(b64));
}

// text -> base64 of its UTF-8 bytes.
function textToBase64(text) {
  var bytes = new TextEncoder().encode(String(text));
  var chunks = [];
  for (var i = 0; i < bytes.length; i += 0x8000) {
    chunks.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000)));
  }
  return btoa(chunks.join(''));
}

// --- Posting to the plug-in ----------------------------------------------------------
function postToPlugin(message) {
  if (typeof window.IPlugSendMsg !== 'function') return;
  window.IPlugSendMsg(message);
}

function SPVFUI(paramIdx, value) {
  postToPlugin({ msg: 'SPVFUI', paramIdx: paramIdx, value: value });
}

// data: the text to send (encoded as UTF-8, then base64); 0 or nothing sends
// an empty payload.
function SAMFUI(msgTag, ctrlTag, data) {
  if (ctrlTag === undefined) ctrlTag = -1;
  var text = (data === undefined || data === null || data === 0) ? '' : String(data);
  postToPlugin({ msg: 'SAMFUI', msgTag: msgTag, ctrlTag: ctrlTag, data: textToBase64(text) });
}

function SMMFUI(statusByte, dataByte1, dataByte2) {
  postToPlugin({ msg: 'SMMFUI', statusByte: statusByte, dataByte1: dataByte1, dataByte2: dataByte2 });
}

function SSMFUI(data) {
  postToPlugin({ msg: 'SSMFUI', data: data === undefined ? 0 : data });
}

function EPCFUI(paramIdx) {
  postToPlugin({ msg: 'EPCFUI', paramIdx: paramIdx });
}

function CTXMFUI(paramIdx, x, y, dpr, ctrlTag) {
  postToPlugin({ msg: 'CTXMFUI', paramIdx: paramIdx, x: x, y: y, dpr: dpr, ctrlTag: ctrlTag === undefined ? -1 : ctrlTag });
}

// --- Control registry -----------------------------------------------------------------
function AddControl(control) {
  var id = control.getDomElement().id;
  if (GetControlById(id)) return;
  controls.push(control);
}

function GetControlByParamId(index) {
  var wanted = Number(index);
  return controls.filter(function (c) { return c.getParamIdx() === wanted; });
}

function GetControlById(id) {
  for (var i = 0; i < controls.length; ++i) {
    if (controls[i].getDomElement().id === id) return controls[i];
  }
  return null;
}

// A value from the plug-in: shown, never posted back, and not applied to a
// control the user is dragging.
function OnParamChange(index, value) {
  GetControlByParamId(index).forEach(function (control) {
    if (control.isCaptured()) return;
    var suppressed = control._suppressDomChange;
    control.setInformHostOfParamChange(false);
    control._suppressDomChange = true;
    try {
      control.setValue(value);
    } finally {
      control._suppressDomChange = suppressed;
    }
    control.getDomElement().dispatchEvent(new Event('change'));
    control.setInformHostOfParamChange(true);
  });
}

function attributeOrNull(element, name) {
  var v = element.getAttribute(name);
  return v === null ? null : v;
}

function SetupControls() {
  if (controls.length) return;
  var elements = document.querySelectorAll('[data-paramid]');
  for (var i = 0; i < elements.length; ++i) {
    var el = elements[i];
    var description = {
      id: attributeOrNull(el, 'data-paramid'),
      min: attributeOrNull(el, 'data-min'),
      max: attributeOrNull(el, 'data-max'),
      default: attributeOrNull(el, 'data-default'),
      step: attributeOrNull(el, 'data-step'),
      displayType: attributeOrNull(el, 'data-displaytype'),
      label: attributeOrNull(el, 'data-label'),
    };
    var control = null;
    switch (el.getAttribute('data-controltype')) {
      case 'knob': control = new iRotatingKnob(el.id, description, el.id + '-val'); break;
      case 'vertical-fader': control = new iVerticalFader(el.id, description, el.id + '-val'); break;
      case 'switch': control = new iSwitch(el.id, description); break;
      case 'select': control = new iSelect(el.id, description); break;
      default: break;
    }
    if (control) AddControl(control);
  }
  window.dispatchEvent(new CustomEvent('ControlSetup'));
}

// --- Called by the plug-in ----------------------------------------------------------------
function dispatchOrQueue(event) {
  if (setupReady) window.dispatchEvent(event);
  else eventQueue.push(event);
}

function SPVFD(paramIdx, value) {
  if (setupReady) OnParamChange(paramIdx, value);
  else paramQueue.push([paramIdx, value]);
}

function SCVFD(ctrlTag, value) {
  dispatchOrQueue(new CustomEvent('ControlChange', { detail: { tag: ctrlTag, value: value } }));
}

function applyParameterDescription(description) {
  parameters.push(description);
  GetControlByParamId(description.id).forEach(function (c) { c.setParamData(description); });
}

function SCMFD(ctrlTag, msgTag, size, text) {
  if (msgTag === -1) {
    SetupControls();
    var description = null;
    try { description = JSON.parse(base64ToText(text)); } catch (e) { description = null; }
    if (description) applyParameterDescription(description);
    return;
  }
  if (!setupReady) scmfQueue.push([ctrlTag, msgTag, size, text]);
}

function SAMFD(msgTag, size, text) {
  var data = null;
  try { data = JSON.parse(base64ToText(text)); } catch (e) { data = null; }
  if (data && typeof data === 'object' && data.id === 'params') {
    SetupControls();
    (Array.isArray(data.params) ? data.params : []).forEach(applyParameterDescription);
    if (!setupReady) {
      setupReady = true;
      var params = paramQueue;
      var events = eventQueue;
      var scmf = scmfQueue;
      paramQueue = [];
      eventQueue = [];
      scmfQueue = [];
      params.forEach(function (p) { OnParamChange(p[0], p[1]); });
      events.forEach(function (e) { window.dispatchEvent(e); });
      scmf.forEach(function (m) { if (m[1] !== -1) SCMFD(m[0], m[1], m[2], m[3]); });
    }
  }
  dispatchOrQueue(new CustomEvent('ArbitraryMessage', { detail: { tag: msgTag, value: text } }));
}

function SMMFD(statusByte, dataByte1, dataByte2) {
  debugLog('SMMFD', statusByte, dataByte1, dataByte2);
}

function SSMFD(offset, size, text) {
  debugLog('SSMFD', offset, size, text);
}

// --- Context menu -------------------------------------------------------------------------
// A right click on a bound control asks the plug-in for its menu (which shows
// none in this product) instead of the browser's.
document.addEventListener('contextmenu', function (event) {
  var paramIdx = -1;
  for (var el = event.target; el && el.nodeType === 1; el = el.parentElement) {
    if (el.getAttribute('data-vst3-contextmenu') === '0') return;
    var control = el.id ? GetControlById(el.id) : null;
    if (control) { paramIdx = control.getParamIdx(); break; }
    if (el.hasAttribute('data-paramid')) { paramIdx = Number(el.getAttribute('data-paramid')); break; }
  }
  if (!(paramIdx >= 0)) return;
  event.preventDefault();
  CTXMFUI(paramIdx, event.pageX, event.pageY, window.devicePixelRatio || 1);
});

// --- Ready announcement ----------------------------------------------------------------------
(function () {
  function announce() { postToPlugin({ msg: 'JSREADY' }); }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', announce);
  else announce();
})();
