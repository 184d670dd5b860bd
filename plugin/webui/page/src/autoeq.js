// AutoEQ import: reads a parametric-equaliser text file of the AutoEQ kind
// ("Preamp: -6.3 dB", "Filter 1: ON PK Fc 105 Hz Gain -3.4 dB Q 0.70") into
// the custom headphone dialog: the filters into its rows, the preamp into
// the profile's gain, so the profile plays at the level AutoEq gives it.
// Owns: AutoEQParser, handleAutoEQImport, the Import AutoEQ button.
// Expects: populateCustomHeadphoneModal, setCustomPreamp,
// setCustomImportNote, setCustomNameMissing, customFilterText and
// kCustomFilterRows (custom headphone dialog script); the fields
// importAutoEQFile, importAutoEQBtn and customProfileName.

class AutoEQParser {
  constructor() {
    this.filters = [];
    this.preamp = 0;
  }

  // The filters of every "Filter" line that is switched on and of a kind the
  // bands can play (peak, low shelf, high shelf), in file order. Numbers may
  // use a decimal comma. The preamp (dB) of the file's "Preamp:" line is
  // kept as `preamp`: 0 without one. Each filter keeps the number it has in
  // the file ("Filter 11:") as `number`.
  parse(content) {
    var filters = [];
    var preamp = 0;
    var preampPattern = /^Preamp:\s*([+\-]?[0-9.,]+)\s*dB/i;
    var pattern = /Filter\s+(\d+):\s+ON\s+([A-Za-z]+)\s+Fc\s+([0-9.,]+)\s+Hz\s+Gain\s+([+\-]?[0-9.,]+)\s+dB\s+Q\s+([0-9.,]+)/i;
    String(content).split('\n').forEach(function (rawLine) {
      var line = rawLine.trim();
      var preampMatch = preampPattern.exec(line);
      if (preampMatch) preamp = AutoEQParser.number(preampMatch[1], 0);
      if (!line || line.indexOf('Filter') !== 0) return;
      var match = pattern.exec(line);
      if (!match) return;
      var type;
      switch (match[2].toUpperCase()) {
        case 'PK': type = 1; break;
        case 'LS': case 'LSC': type = 0; break;
        case 'HS': case 'HSC': type = 2; break;
        default: return;
      }
      filters.push({
        type: type,
        freq: AutoEQParser.number(match[3], 1000),
        gain: AutoEQParser.number(match[4], 0),
        q: AutoEQParser.number(match[5], 1.0),
        enabled: true,
        number: Number(match[1])
      });
    });
    this.filters = filters;
    this.preamp = preamp;
    return filters;
  }

  // The first comma taken as the decimal point; `fallback` when the token
  // reads as no number.
  static number(token, fallback) {
    var value = parseFloat(String(token).replace(',', '.'));
    return isNaN(value) ? fallback : value;
  }
}
window.AutoEQParser = AutoEQParser;

// The file name without its last extension and without the " ParametricEQ"
// that AutoEq puts after the model ("HD 600 ParametricEQ.txt" gives
// "HD 600").
function autoEQProfileName(fileName) {
  var dot = fileName.lastIndexOf('.');
  var stem = dot < 0 || fileName.indexOf('/', dot) >= 0 ? fileName : fileName.slice(0, dot);
  return stem.replace(/\s+ParametricEQ$/i, '') || stem;
}

// What an import of `parser`'s filters leaves out, in words: the profile
// has ten bands, so filters after the tenth are named with their values
// before the user saves; "" when every filter fits.
function autoEQLeftOutNote(parser) {
  var left = parser.filters.slice(kCustomFilterRows).map(function (f) {
    return 'Filter ' + f.number + ' (' + customFilterText(f) + ')';
  });
  if (left.length === 0) return '';
  return 'The profile has ten bands: ' + left.join(', ') + (left.length === 1 ? ' was' : ' were') + ' left out.';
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
      alert('No valid AutoEQ filters found in file. Please ensure it is a ParametricEQ text file.');
    } else {
      populateCustomHeadphoneModal(filters);
      setCustomPreamp(parser.preamp);
      setCustomImportNote(autoEQLeftOutNote(parser));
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
