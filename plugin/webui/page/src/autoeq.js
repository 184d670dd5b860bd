// AutoEQ import: reads a parametric-equaliser text file of the AutoEQ kind
// ("Preamp: -6.3 dB", "Filter 1: ON PK Fc 105 Hz Gain -3.4 dB Q 0.70") into
// the custom headphone dialog: the filters into its rows, the preamp into
// the profile's gain, so the profile plays at the level AutoEq gives it.
// Owns: AutoEQParser, handleAutoEQImport, the Import AutoEQ button.
// Expects: populateCustomHeadphoneModal, setCustomPreamp,
// setCustomImportNote, setCustomNameMissing, customFilterText,
// customDecimalText, customClamped, customQuoted and kCustomFilterRows
// (custom headphone dialog script); parseWholeDecimal (control classes);
// the fields importAutoEQFile, importAutoEQBtn and customProfileName.

class AutoEQParser {
  constructor() {
    this.filters = [];
    this.preamp = 0;
    this.preampUnread = null;
    this.skipped = [];
    this.skippedCount = 0;
    this.unread = [];
  }

  // The filters of every "Filter" line that is switched on and of a kind the
  // bands can play (peak, low shelf, high shelf), in file order. Numbers may
  // use a decimal comma. The preamp (dB) of the file's "Preamp:" line is
  // kept as `preamp`: 0 without one. Each filter keeps the number it has in
  // the file ("Filter 11:") as `number`.
  // What the import does not take is kept for the note that names it:
  // `skipped`, the first kImportNoteListed filter lines that are not
  // switched off and gave no filter ({line, reason}: "kind", a kind the
  // bands do not play, or "unread"), out of `skippedCount`; `unread`, the
  // values of the first kCustomFilterRows filters that were no number and
  // took their default ({index, name, token, value}); `preampUnread`, the
  // preamp's text when it was no number.
  parse(content) {
    var filters = [];
    var preamp = 0;
    var preampUnread = null;
    var skipped = [];
    var skippedCount = 0;
    var unread = [];
    var preampPattern = /^Preamp:\s*([+\-]?[0-9.,]+)\s*dB/i;
    var pattern = /Filter\s+(\d+):\s+ON\s+([A-Za-z]+)\s+Fc\s+([0-9.,]+)\s+Hz\s+Gain\s+([+\-]?[0-9.,]+)\s+dB\s+Q\s+([0-9.,]+)/i;
    var switchedOff = /^filter\b[^:]*:\s*OFF\b/i;
    var kindPattern = /^filter\b[^:]*:\s*ON\s+([A-Za-z]+)/i;
    function skip(line, reason) {
      if (skippedCount++ < kImportNoteListed) skipped.push({ line: line, reason: reason });
    }
    String(content).split('\n').forEach(function (rawLine) {
      var line = rawLine.trim();
      var preampMatch = preampPattern.exec(line);
      if (preampMatch) {
        preamp = AutoEQParser.number(preampMatch[1], NaN);
        preampUnread = isNaN(preamp) ? preampMatch[1] : null;
        if (preampUnread !== null) preamp = 0;
      }
      // Lines of any letter case that name a filter are either taken or
      // said; only those switched off are passed over in silence.
      if (!/^filter\b/i.test(line) || switchedOff.test(line)) return;
      var match = line.indexOf('Filter') === 0 ? pattern.exec(line) : null;
      var kind = match ? match[2] : (kindPattern.exec(line) || [])[1];
      var type;
      switch (String(kind).toUpperCase()) {
        case 'PK': type = 1; break;
        case 'LS': case 'LSC': type = 0; break;
        case 'HS': case 'HSC': type = 2; break;
        default: type = kind === undefined ? -1 : -2;
      }
      if (type === -2) return skip(line, 'kind');
      if (!match) return skip(line, 'unread');
      var index = filters.length;
      // A value that is no number takes its default; for the filters that
      // become bands, the note says so.
      function value(name, token, fallback, thousands) {
        var n = AutoEQParser.number(token, NaN, thousands);
        if (!isNaN(n)) return n;
        if (index < kCustomFilterRows) unread.push({ index: index, name: name, token: token, value: fallback });
        return fallback;
      }
      filters.push({
        type: type,
        freq: value('Fc', match[3], 1000, true),
        gain: value('Gain', match[4], 0, false),
        q: value('Q', match[5], 1.0, false),
        enabled: true,
        number: Number(match[1])
      });
    });
    this.filters = filters;
    this.preamp = preamp;
    this.preampUnread = preampUnread;
    this.skipped = skipped;
    this.skippedCount = skippedCount;
    this.unread = unread;
    return filters;
  }

  // The token read whole as a number, a decimal comma taken as a point;
  // `fallback` when it is no number ("1.2.3"; with `thousands`, a comma
  // that may group thousands, "1,000").
  static number(token, fallback, thousands) {
    var value = parseWholeDecimal(token, thousands);
    return isNaN(value) ? fallback : value;
  }
}
window.AutoEQParser = AutoEQParser;

// At most this many filters or lines are named in each list of the import's
// note; the rest are counted ("… and 12 more").
var kImportNoteListed = 5;

// The file name without its last extension and without the " ParametricEQ"
// that AutoEq puts after the model ("HD 600 ParametricEQ.txt" gives
// "HD 600").
function autoEQProfileName(fileName) {
  var dot = fileName.lastIndexOf('.');
  var stem = dot < 0 || fileName.indexOf('/', dot) >= 0 ? fileName : fileName.slice(0, dot);
  return stem.replace(/\s+ParametricEQ$/i, '') || stem;
}

// `listed` names joined, followed by "… and N more" when `total` is larger.
function autoEQListed(listed, total) {
  var text = listed.join(', ');
  return total > listed.length ? text + ' \u2026 and ' + (total - listed.length) + ' more' : text;
}

// A value of a filter as the note shows it: "25000 Hz", "+40.0 dB", "Q 12".
function autoEQValueText(name, n) {
  if (name === 'Fc') return customDecimalText(n, 'eq-freq') + ' Hz';
  if (name === 'Q') return 'Q ' + customDecimalText(n, 'eq-q');
  return (n > 0 ? '+' : '') + customDecimalText(n, 'eq-gain') + ' dB';
}

// What the import of `parser`'s file did not take as it stands, in words,
// before the user saves; "" when everything fits:
// - filters after the tenth (the profile has ten bands), with their values;
// - filter lines, not switched off, that gave no band: of a kind the bands
//   do not play (a cut, a notch...) or that could not be read ("Fc 2.5 kHz",
//   "BW Oct 1.0", "LS 12dB");
// - values of the bands that were no number (the default is taken) or lay
//   beyond the band's range (held to it), and the preamp alike.
// Each list names at most kImportNoteListed and counts the rest, so a file
// of any length gives a short note.
function autoEQImportNote(parser) {
  var sentences = [];
  var filters = parser.filters;
  var left = filters.slice(kCustomFilterRows, kCustomFilterRows + kImportNoteListed).map(function (f) {
    return 'Filter ' + f.number + ' (' + customFilterText(f) + ')';
  });
  var leftCount = Math.max(0, filters.length - kCustomFilterRows);
  if (leftCount > 0) {
    sentences.push('The profile has ten bands: ' + autoEQListed(left, leftCount) +
      (leftCount === 1 ? ' was' : ' were') + ' left out.');
  }
  if (parser.skippedCount > 0) {
    var lines = parser.skipped.map(function (s) {
      return '"' + customQuoted(s.line) + '" (' +
        (s.reason === 'kind' ? 'a kind the bands do not play' : 'could not be read') + ')';
    });
    sentences.push('Not imported: ' + autoEQListed(lines, parser.skippedCount) + '.');
  }
  var changed = [];
  for (var i = 0; i < Math.min(filters.length, kCustomFilterRows); ++i) {
    var f = filters[i];
    var said = parser.unread.filter(function (u) { return u.index === i; }).map(function (u) {
      // "1,000" is a number only to a reader that knows which comma it is.
      var why = u.name === 'Fc' && !isNaN(parseWholeDecimal(u.token)) ?
        'has a comma that may group thousands or mark decimals' : 'is no number';
      return u.name + ' "' + customQuoted(u.token) + '" ' + why + ': ' + autoEQValueText(u.name, u.value) + ' taken';
    });
    [['Fc', 'eq-freq', f.freq], ['Gain', 'eq-gain', f.gain], ['Q', 'eq-q', f.q]].forEach(function (v) {
      var n = Number(v[2]);
      var held = customClamped(v[1], n);
      var shown = v[1] === 'eq-freq' ? Math.round(n) : Number(n.toFixed(3));
      if (held !== shown) said.push(autoEQValueText(v[0], n) + ' held to ' + autoEQValueText(v[0], held));
    });
    if (said.length) changed.push('Filter ' + f.number + ': ' + said.join(', '));
  }
  if (parser.preampUnread !== null) {
    changed.push('Preamp "' + customQuoted(parser.preampUnread) + '" is no number: ' +
      autoEQValueText('Gain', 0) + ' taken');
  } else if (customClamped('eq-preamp', parser.preamp) !== Number(parser.preamp.toFixed(3))) {
    changed.push('Preamp ' + autoEQValueText('Gain', parser.preamp) + ' held to ' +
      autoEQValueText('Gain', customClamped('eq-preamp', parser.preamp)));
  }
  if (changed.length) sentences.push('Changed: ' + changed.join('; ') + '.');
  return sentences.join(' ');
}

// The change handler of the hidden file field: the chosen file fills the
// dialog's rows, and names the profile when it has no name yet.
function handleAutoEQImport(event) {
  var input = event && event.target;
  var file = input && input.files && input.files[0];
  if (!file) return;
  var reader = new FileReader();
  reader.onload = function () {
    var parser = new AutoEQParser();
    var filters = parser.parse(reader.result);
    if (filters.length === 0) {
      // Nothing changes in the dialog, the note about the rows it shows
      // included.
      alert('No valid AutoEQ filters found in file. Please ensure it is a ParametricEQ text file.');
    } else {
      populateCustomHeadphoneModal(filters);
      setCustomPreamp(parser.preamp);
      setCustomImportNote(autoEQImportNote(parser));
      var nameField = document.getElementById('customProfileName');
      if (nameField && nameField.value === '') {
        nameField.value = autoEQProfileName(file.name);
        setCustomNameMissing(false);
      }
    }
    // The same file can be chosen again.
    input.value = '';
  };
  reader.onerror = function () {
    input.value = '';
  };
  reader.readAsText(file);
}

window.addEventListener('DOMContentLoaded', function () {
  var fileField = document.getElementById('importAutoEQFile');
  var button = document.getElementById('importAutoEQBtn');
  if (fileField) fileField.addEventListener('change', handleAutoEQImport);
  if (button && fileField) {
    button.addEventListener('click', function () {
      fileField.click();
    });
  }
});
