// The room section, the response chart and the custom headphone dialog, in Chromium, fed the plug-in's own
// opening (fixtures) and hand-made data messages:
// - room plan: a room of zero width or depth leaves the icons where they were; a collapsed section draws
//   nothing, and opening it draws the last geometry received meanwhile;
// - preset list: choosing a name posts tag 11 with it (its length as control tag); a name of spaces only is
//   refused, leading spaces are sent as typed; the star follows the list's default, asks for a selection first,
//   and sends the name or the empty text; the open section's item is marked active;
// - chart: 1998 points at 20 + 10 i Hz on a logarithmic axis 20 Hz-20 kHz without labels, -15..15 dB; a short
//   array changes only the first points, a long one only 1998; null is a bridged gap; 20 dB runs off the top;
//   a curve that came before the chart shows once it exists; the grid keeps the colour read at creation;
// - save dialog: the name field has the focus when it opens, and Enter saves;
// - AutoEQ parser: the import format's lines (peak, comma decimals, lower-case "filter", other kinds, OFF, trailing text,
//   unreadable numbers, a comma that may group thousands), and the "Preamp:" line;
// - import: twelve filters fill ten rows and the dialog names the two left out (an import that fits says
//   nothing), the name comes from the file when empty, a file without filters is refused with the alert, the
//   same file can be chosen again;
// - import note: every filter line not switched off that gave no band is named (a kind the bands do not play, a
//   line that could not be read), and every value that was no number or lay beyond its range, with what it
//   became; "Fc 1,000 Hz" is never 1 Hz; a file of thousands of filters gives a short note ("… and N more");
// - dialog: "Add Custom" gives ten flat rows; "Edit" copies a built-in model as "<brand> <model> Copy" and a
//   custom one under its own name, and tells the user when there is nothing to edit; Save with no name marks
//   the field and says why in the dialog (typing takes the mark away), sends the rows with 1000 Hz and Q 1 for
//   empty or zero fields once a second Save confirms them, closes the dialog and empties the name; frequencies
//   show in whole hertz ("1000", "105") whether the rows were added, copied or imported;
// - the dialog's title says what it does (add, edit, edit a copy); an import takes the preamp and drops AutoEq's
//   " ParametricEQ" from the name; every value is held to its parameter's range (20-20000 Hz, -20..20 dB,
//   Q 0.1-8, preamp -20..20 dB, as the plug-in's parameter list gives them) in the field and in what is sent; a
//   decimal comma is a decimal point;
// - the fields show what is sent once left, on Enter and on Save: a frequency in whole hertz (19999.6 as 20000),
//   text that is no number ("Q 2", "4kk") as the default it is sent as, marked until typed in again; the
//   arrow keys step inside the range (ArrowDown at Q 0.1 stays 0.1) and from the value sent;
// - typed forms (a table): a k, kHz, Hz or dB unit, a plus sign and the minus sign U+2212 read as meant ("2k" is
//   2000 Hz, "+2.5dB" 2.5 dB); "8.000" and "1,000" in a frequency (a thousands or a decimal mark), text that is no
//   number, an empty field, a frequency or Q of 0 and a value beyond the range are marked with what is sent;
// - Save with a field marked since the last Save sends nothing and says above the rows what each marked field is
//   sent as, the field with the focus at Save included; a second Save sends it; changing a field takes its mark
//   and its line away; rows typed as engineers do ("2k" / "-3 dB", "12 kHz" / "+2.5dB", "250" / "−4", "4k" focused)
//   are sent at once as typed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  launchBrowser, openPage, loadFixtures, samfdScript, parameterListScript, dialogShown, dialogHidden,
} from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

async function openedPage(options) {
  const s = await openPage(browser, options);
  s.alerts = [];
  s.page.on('dialog', (d) => { s.alerts.push(d.message()); d.accept().catch(() => {}); });
  await s.feedOpening();
  await s.clearPosted();
  return s;
}

async function openRoom(page) {
  await page.click('#headingRoom .accordion-button');
  await page.waitForSelector('#collapseRoom.show');
  await page.waitForFunction(() => !document.querySelector('.collapsing'));
}

const iconBoxes = (page) => page.evaluate(() => ['speaker-left', 'speaker-right', 'listener'].map((id) => {
  const s = document.getElementById(id).style;
  return [s.left, s.top];
}));

test('room plan: zero-sized rooms and collapsed sections', async () => {
  const s = await openedPage();
  try {
    const { page } = s;
    // Collapsed: nothing is drawn, but the geometry is kept and drawn on opening.
    const geometry = { width: 400, lenght: 500, spkDstSide: 80, spkDstWall: 100, lstDstWall: 250, lstMaxWall: 1,
      lstMinWall: 1, spkMaxWall: 1, spkMinWall: 1.0 };
    await page.evaluate(() => ['speaker-left', 'speaker-right', 'listener'].forEach((id) => {
      document.getElementById(id).style.left = '';
    }));
    await s.feed([samfdScript(1, JSON.stringify(geometry))]);
    assert.deepEqual((await iconBoxes(page)).map((b) => b[0]), ['', '', '']);
    await openRoom(page);
    const drawn = await iconBoxes(page);
    for (const [left, top] of drawn) {
      assert.match(left, /px$/);
      assert.match(top, /px$/);
    }
    // A room without width or depth keeps the icons where they were.
    await s.feed([samfdScript(1, JSON.stringify({ ...geometry, width: 0, lenght: 0 }))]);
    assert.deepEqual(await iconBoxes(page), drawn);
    assert.deepEqual(s.pageErrors, []);
  } finally {
    await s.close();
  }
});

test('preset list, save dialog, star and the active section', async () => {
  const s = await openedPage();
  try {
    const { page } = s;
    assert.ok(await page.$eval('#collapseHeadphones', (e) => e.closest('.accordion-item').classList.contains('is-active')));
    await openRoom(page);
    assert.ok(await page.$eval('#collapseRoom', (e) => e.closest('.accordion-item').classList.contains('is-active')));
    assert.ok(!(await page.$eval('#collapseHeadphones', (e) => e.closest('.accordion-item').classList.contains('is-active'))));

    // Star without a selection (and no default): an outline star that only tells the user.
    const star = () => page.$eval('#setDefaultRoomPresetBtn', (b) =>
      [b.title, b.querySelector('i').classList.contains('bi-star-fill'), b.querySelector('i').classList.contains('bi-star')]);
    await s.feed([samfdScript(13, JSON.stringify({ presets: ['Desk'], selected: '', default: '' }))]);
    assert.deepEqual(await star(), ['Set as Default', false, true]);
    await page.click('#setDefaultRoomPresetBtn');
    assert.deepEqual(s.alerts, ['Please select a preset first.']);

    // A list with a default: the star is filled only while the default is selected.
    await s.feed([samfdScript(13, JSON.stringify({ presets: ['Desk', 'Live'], selected: 'Desk', default: 'Live' }))]);
    assert.deepEqual(await star(), ['Set as Default', false, true]);
    await page.selectOption('#roomPresetSelect', 'Live');
    assert.deepEqual(await star(), ['Unset as Default', true, false]);
    assert.notEqual(await page.$eval('#setDefaultRoomPresetBtn i', (i) => getComputedStyle(i).color),
      await page.$eval('#saveRoomPresetBtn i', (i) => getComputedStyle(i).color), 'the filled star is coloured');
    await page.click('#setDefaultRoomPresetBtn');
    await page.selectOption('#roomPresetSelect', 'Desk');
    await page.click('#setDefaultRoomPresetBtn');
    const posted = await s.postedOf('SAMFUI');
    assert.deepEqual(posted.map((m) => [m.msgTag, m.ctrlTag, m.text]),
      [[11, 4, 'Live'], [14, 0, ''], [11, 4, 'Desk'], [14, 4, 'Desk']]);

    // Save: spaces only are refused; leading spaces are kept.
    await s.clearPosted();
    await page.click('#saveRoomPresetBtn');
    await dialogShown(page, 'saveRoomPresetModal');
    await page.fill('#roomPresetNameInput', '   ');
    await page.click('#confirmSaveRoomPresetBtn');
    assert.ok(await page.$eval('#roomPresetNameInput', (e) => e.classList.contains('is-invalid')));
    await page.fill('#roomPresetNameInput', '  Lead');
    assert.ok(!(await page.$eval('#roomPresetNameInput', (e) => e.classList.contains('is-invalid'))));
    await page.click('#confirmSaveRoomPresetBtn');
    // The dialog waits for the plug-in's answer: a refusal is its alert, and the name stays; saved, it closes.
    await s.feed([samfdScript(6, JSON.stringify({ alert: 'The preset was not saved.', answers: 10 }))]);
    assert.deepEqual(s.alerts, ['Please select a preset first.', 'The preset was not saved.']);
    assert.equal(await page.getAttribute('#saveRoomPresetModal', 'data-vz-dialog'), 'shown');
    assert.equal(await page.inputValue('#roomPresetNameInput'), '  Lead');
    await s.feed([samfdScript(6, JSON.stringify({ alert: '', answers: 10 }))]);
    await dialogHidden(page, 'saveRoomPresetModal');
    assert.deepEqual((await s.postedOf('SAMFUI')).map((m) => [m.msgTag, m.ctrlTag, m.text]), [[10, 6, '  Lead']]);
    // The next opening starts empty and valid, with the name field focused: typing and Enter save.
    await s.clearPosted();
    await page.click('#saveRoomPresetBtn');
    await dialogShown(page, 'saveRoomPresetModal');
    assert.equal(await page.inputValue('#roomPresetNameInput'), '');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'roomPresetNameInput');
    await page.keyboard.type('Desk 2');
    await page.keyboard.press('Enter');
    await s.feed([samfdScript(6, JSON.stringify({ alert: '', answers: 10 }))]);
    await dialogHidden(page, 'saveRoomPresetModal');
    assert.deepEqual((await s.postedOf('SAMFUI')).map((m) => [m.msgTag, m.text]), [[10, 'Desk 2']]);
    assert.deepEqual(s.pageErrors, []);
  } finally {
    await s.close();
  }
});

const chartState = (page) => page.evaluate(() => {
  const c = document.headphonesChart;
  const ds = c.data.datasets[0];
  const x = c.options.scales.xAxes[0];
  const y = c.options.scales.yAxes[0];
  return {
    n: ds.data.length, firstX: ds.data[0].x, lastX: ds.data[1997].x, label5: c.data.labels[5],
    ys: ds.data.map((p) => p.y), xType: x.type, xMin: x.ticks.min, xMax: x.ticks.max, xLabels: x.ticks.display,
    yMin: c.scales[c.options.scales.yAxes[0].id].min, yMax: c.scales[y.id].max, spanGaps: ds.spanGaps,
    line: [ds.borderColor, ds.borderWidth, ds.pointRadius, ds.fill], grid: x.gridLines.color,
  };
});

test('response chart: points, axes, partial and long curves, gaps, late chart, grid colour', async () => {
  const s = await openedPage();
  try {
    const { page } = s;
    let c = await chartState(page);
    assert.equal(c.n, 1998);
    assert.equal(c.firstX, 20);
    assert.equal(c.lastX, 19990);
    assert.equal(c.label5, 70);
    assert.deepEqual([c.xType, c.xMin, c.xMax, c.xLabels], ['logarithmic', 20, 20000, false]);
    assert.deepEqual(c.line, ['rgb(67, 205, 255)', 4, 0, false]);
    assert.ok(c.spanGaps);

    const flat = new Array(1998).fill(0);
    await s.feed([samfdScript(3, JSON.stringify(flat))]);
    await s.feed([samfdScript(3, JSON.stringify([20, null, -3]))]);
    c = await chartState(page);
    assert.deepEqual(c.ys.slice(0, 4), [20, null, -3, 0]);
    assert.ok(c.ys.slice(3).every((v) => v === 0));
    assert.deepEqual([c.yMin, c.yMax], [-15, 15], '20 dB runs off the top');
    await s.feed([samfdScript(3, JSON.stringify(new Array(2100).fill(0).map((_, i) => i)))]);
    c = await chartState(page);
    assert.equal(c.n, 1998);
    assert.equal(c.ys[1997], 1997);

    // The grid keeps its colour through a change of colour mode.
    const grid = c.grid;
    assert.ok(grid);
    await page.evaluate(() => handleUIModeChange(2));
    assert.equal((await chartState(page)).grid, grid);

    // A curve that came before the chart is shown as soon as the chart exists.
    await page.evaluate(() => {
      document.headphonesChart.destroy();
      document.headphonesChart = undefined;
      window.pendingHeadphoneResponse = [5, 6, 7];
      createHeadphonesChart();
    });
    c = await chartState(page);
    assert.deepEqual(c.ys.slice(0, 4), [5, 6, 7, 0]);
    assert.equal(await page.evaluate(() => window.pendingHeadphoneResponse), null);
    assert.deepEqual(s.pageErrors, []);
  } finally {
    await s.close();
  }
});

test('AutoEQ parser: the lines it takes and the ones it skips', async () => {
  const s = await openPage(browser);
  try {
    const cases = [
      ['Filter 1: ON PK Fc 105 Hz Gain -3.4 dB Q 0.70', [{ type: 1, freq: 105, gain: -3.4, q: 0.7, enabled: true, number: 1 }]],
      ['Filter 3: ON LSC Fc 105,5 Hz Gain 6,2 dB Q 0,71', [{ type: 0, freq: 105.5, gain: 6.2, q: 0.71, enabled: true, number: 3 }]],
      ['Filter 4: ON LS Fc 90 Hz Gain +2 dB Q 1', [{ type: 0, freq: 90, gain: 2, q: 1, enabled: true, number: 4 }]],
      ['  Filter 9: on hsc fc 9000 hz gain -1 db q 0.7 (trailing)\r', [{ type: 2, freq: 9000, gain: -1, q: 0.7, enabled: true, number: 9 }]],
      ['Filter 2: ON HS Fc .. Hz Gain , dB Q ..', [{ type: 2, freq: 1000, gain: 0, q: 1, enabled: true, number: 2 }]],
      ['filter 1: ON PK Fc 105 Hz Gain -3.4 dB Q 0.70', []],
      ['Filter 5: ON LP Fc 100 Hz Gain 0 dB Q 1', []],
      ['Filter 6: OFF PK Fc 100 Hz Gain 1 dB Q 1', []],
      ['Preamp: -6.3 dB', []],
      ['Filter 7: ON PK Fc 100 Hz Gain 1 dB', []],
      // A comma that may group thousands is read as no number, never as a decimal comma: "1,000" is not 1 Hz.
      ['Filter 8: ON PK Fc 1,000 Hz Gain 1,000 dB Q 0,707', [{ type: 1, freq: 1000, gain: 1, q: 0.707, enabled: true, number: 8 }]],
      ['Filter 8: ON PK Fc 20,000 Hz Gain 1 dB Q 1', [{ type: 1, freq: 1000, gain: 1, q: 1, enabled: true, number: 8 }]],
      ['Filter 8: ON PK Fc 0,500 Hz Gain 1 dB Q 1', [{ type: 1, freq: 0.5, gain: 1, q: 1, enabled: true, number: 8 }]],
      ['Filter 8: ON PK Fc 1.000,5 Hz Gain 1.2.3 dB Q 1', [{ type: 1, freq: 1000, gain: 0, q: 1, enabled: true, number: 8 }]],
    ];
    for (const [line, expected] of cases) {
      const got = await s.page.evaluate((l) => new AutoEQParser().parse(l), line);
      assert.deepEqual(got, expected, line);
    }
    const kept = await s.page.evaluate(() => {
      const p = new AutoEQParser();
      p.parse('Filter 1: ON PK Fc 1 Hz Gain 1 dB Q 1\nFilter 2: ON PK Fc 2 Hz Gain 2 dB Q 2');
      return p.filters.map((f) => f.freq);
    });
    assert.deepEqual(kept, [1, 2]);
    const preamps = await s.page.evaluate(() => ['Preamp: -5.8 dB\nFilter 1: ON PK Fc 1 Hz Gain 1 dB Q 1',
      'Preamp: -6,30 dB', 'Preamp: +1.5 dB', 'Filter 1: ON PK Fc 1 Hz Gain 1 dB Q 1', 'preamp: -2 dB'].map((text) => {
      const p = new AutoEQParser();
      p.parse(text);
      return p.preamp;
    }));
    assert.deepEqual(preamps, [-5.8, -6.3, 1.5, 0, -2]);

    // What the parser keeps for the note: filter lines not switched off that gave no filter, and the values that
    // were no number, with the default taken.
    const said = await s.page.evaluate(() => {
      const p = new AutoEQParser();
      p.parse(['Filter 1: ON LP Fc 100 Hz Gain 0 dB Q 1', 'Filter 2: OFF HP Fc 100 Hz', 'filter 3: ON PK Fc 1 Hz Gain 1 dB Q 1',
        'Filter 4: ON HPQ Fc 30 Hz Q 0.7', 'Filter: ON PK Fc 100 Hz Gain 1 dB Q 1', 'Filter 6: PK Fc 100 Hz Gain 1 dB Q 1',
        'Filter 7: ON PK Fc .. Hz Gain 1,000 dB Q 1', 'Preamp: 1.2.3 dB', 'Channel: L', '# Filter 9: ON LP'].join('\n'));
      return [p.skipped.map((x) => [x.line.slice(0, 9), x.reason]), p.skippedCount, p.unread, p.preampUnread];
    });
    assert.deepEqual(said, [[['Filter 1:', 'kind'], ['filter 3:', 'unread'], ['Filter 4:', 'kind'],
      ['Filter: O', 'unread'], ['Filter 6:', 'unread']], 5,
      [{ index: 0, name: 'Fc', token: '..', value: 1000 }], '1.2.3']);
  } finally {
    await s.close();
  }
});

function rows(page) {
  return page.$$eval('#eqPointsTableLeft tbody tr, #eqPointsTableRight tbody tr', (trs) => trs.map((r) => [
    r.cells[0].textContent, r.querySelector('.eq-freq').value, r.querySelector('.eq-gain').value,
    r.querySelector('.eq-q').value, r.querySelector('.eq-type').value]));
}

// The note under the name row, or null while it is hidden.
function importNote(page) {
  return page.$eval('#customImportNote', (e) => (e.hidden ? null : e.textContent));
}

// The note of what Save sends for the marked fields, as its lines, or null while it is hidden.
function unsentNote(page) {
  return page.$eval('#customUnsentNote', (e) => (e.hidden ? null : e.textContent.split('\n')));
}

// Whether the profile name is marked as missing, and the message shown for it (null while hidden).
function nameMissing(page) {
  return page.evaluate(() => {
    const message = document.getElementById('customProfileNameFeedback');
    return [document.getElementById('customProfileName').classList.contains('is-invalid'),
      message.hidden ? null : message.textContent];
  });
}

async function openAdd(page) {
  await page.click('#addCustomHeadphoneBtn');
  await dialogShown(page, 'customHeadphoneModal');
}

test('import: ten of twelve filters and the two left out named, the name from the file, files without filters refused', async () => {
  const s = await openedPage();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vz-autoeq-'));
  try {
    const { page } = s;
    const twelve = path.join(dir, 'Twelve.Peaks.txt');
    fs.writeFileSync(twelve, ['Preamp: -2 dB', ...Array.from({ length: 12 },
      (_, i) => `Filter ${i + 1}: ON PK Fc ${100 * (i + 1)} Hz Gain ${i - 6} dB Q 1.${i}`)].join('\n'));
    const empty = path.join(dir, 'empty.txt');
    fs.writeFileSync(empty, 'Preamp: -2 dB\nFilter 1: OFF PK Fc 100 Hz Gain 1 dB Q 1\n');

    await openAdd(page);
    assert.equal((await rows(page)).length, 10);
    await page.setInputFiles('#importAutoEQFile', twelve);
    await page.waitForFunction(() => document.getElementById('customProfileName').value !== '');
    assert.equal(await page.inputValue('#customProfileName'), 'Twelve.Peaks');
    const r = await rows(page);
    assert.equal(r.length, 10);
    assert.deepEqual(r[0], ['1', '100', '-6.0', '1.0', '1']);
    assert.deepEqual(r[9], ['10', '1000', '3.0', '1.9', '1']);
    assert.equal(await page.inputValue('#importAutoEQFile'), '');
    // The two that did not fit are named before anything is saved.
    assert.equal(await importNote(page), 'The profile has ten bands: Filter 11 (Peak, 1100 Hz, +4.0 dB, Q 1.1), ' +
      'Filter 12 (Peak, 1200 Hz, +5.0 dB, Q 1.11) were left out.');

    // A named profile keeps its name; a file without filters changes nothing.
    await page.fill('#customProfileName', 'Mine');
    await page.setInputFiles('#importAutoEQFile', empty);
    await page.waitForFunction(() => document.getElementById('importAutoEQFile').value === '');
    assert.deepEqual(s.alerts, ['No valid AutoEQ filters found in file. Please ensure it is a ParametricEQ text file.']);
    assert.deepEqual(await rows(page), r);
    await page.setInputFiles('#importAutoEQFile', twelve);
    await page.waitForFunction(() => document.getElementById('importAutoEQFile').value === '');
    assert.equal(await page.inputValue('#customProfileName'), 'Mine');
    // A file that fits leaves nothing to say; "Add Custom" starts without a note.
    const three = path.join(dir, 'three.txt');
    fs.writeFileSync(three, [1, 2, 3].map((i) => `Filter ${i}: ON PK Fc ${i}000 Hz Gain 1 dB Q 1`).join('\n'));
    await page.setInputFiles('#importAutoEQFile', three);
    await page.waitForFunction(() => document.getElementById('customImportNote').hidden);
    await page.setInputFiles('#importAutoEQFile', twelve);
    await page.waitForFunction(() => !document.getElementById('customImportNote').hidden);
    await page.click('#customHeadphoneModal .btn-close');
    await dialogHidden(page, 'customHeadphoneModal');
    await openAdd(page);
    assert.equal(await importNote(page), null);
    assert.deepEqual(await s.postedOf('SAMFUI', 9), []);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
    await s.close();
  }
});

// Nine filter lines of which three become bands as they stand (journeys/fixtures).
const kNineLines = path.join(path.dirname(fileURLToPath(import.meta.url)), 'journeys/fixtures/Nine Lines ParametricEQ.txt');

test('import note: every line left out and every value changed is named; thousands of filters give a short note', async () => {
  const s = await openedPage();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vz-autoeq-'));
  try {
    const { page } = s;
    await openAdd(page);
    await page.setInputFiles('#importAutoEQFile', kNineLines);
    await page.waitForFunction(() => document.getElementById('customProfileName').value !== '');
    assert.equal(await importNote(page), 'Not imported: ' +
      '"Filter 2: ON PK Fc 2.5 kHz Gain 2.0 dB Q 1.00" (could not be read), ' +
      '"Filter 3: ON HP Fc 30 Hz Gain 0.0 dB Q 0.71" (a kind the bands do not play), ' +
      '"Filter 4: ON NO Fc 6000 Hz Gain 0.0 dB Q 4.00" (a kind the bands do not play), ' +
      '"Filter 5: ON PK Fc 3000 Hz Gain 3.0 dB BW Oct 1.0" (could not be read), ' +
      '"Filter 7: ON LS 12dB Fc 80 Hz Gain 4.0 dB" (could not be read). ' +
      'Changed: Filter 8: Fc "1,000" has a comma that may group thousands or mark decimals: 1000 Hz taken; ' +
      'Filter 9: +24.5 dB held to +20.0 dB, Q 0.05 held to Q 0.1; Preamp -25.0 dB held to -20.0 dB.');
    assert.deepEqual((await rows(page)).slice(0, 4), [['1', '100', '-3.0', '1.0', '1'], ['2', '1000', '1.5', '2.0', '1'],
      ['3', '10000', '20.0', '0.1', '2'], ['4', '1000', '0.0', '1.0', '1']]);
    assert.equal(await page.inputValue('#customPreamp'), '-20.0');

    // A file with no filter the bands play is refused with the alert and changes nothing: the note still speaks
    // of the rows shown.
    const noteOfRows = await importNote(page);
    const none = path.join(dir, 'none.txt');
    fs.writeFileSync(none, 'Filter 1: ON LP Fc 100 Hz Gain 0 dB Q 1\nFilter 2: OFF PK Fc 1 Hz Gain 1 dB Q 1\n');
    await page.setInputFiles('#importAutoEQFile', none);
    await page.waitForFunction(() => document.getElementById('importAutoEQFile').value === '');
    assert.deepEqual(s.alerts, ['No valid AutoEQ filters found in file. Please ensure it is a ParametricEQ text file.']);
    assert.equal(await importNote(page), noteOfRows);

    // A line of 100000 characters, then 2000 filters and 2000 lines of a kind no band plays: each list names five
    // and counts the rest, a long line is cut, and the page goes on answering.
    const many = path.join(dir, 'many.txt');
    const lines = ['Filter 0: ON PK ' + 'x'.repeat(100000)];
    for (let i = 1; i <= 2000; ++i) lines.push(`Filter ${i}: ON PK Fc ${100 + i} Hz Gain 1 dB Q 1`, `Filter ${i}: ON LP Fc 50 Hz`);
    fs.writeFileSync(many, lines.join('\n'));
    await page.setInputFiles('#importAutoEQFile', many);
    await page.waitForFunction(() => document.getElementById('customImportNote').textContent.startsWith('The profile'));
    const note = await importNote(page);
    assert.ok(note.length < 1500, `a note of ${note.length} characters`);
    assert.ok(note.startsWith('The profile has ten bands: Filter 11 (Peak, 111 Hz, +1.0 dB, Q 1.0), '), note);
    assert.ok(note.includes('Filter 15 (Peak, 115 Hz, +1.0 dB, Q 1.0) \u2026 and 1985 more were left out. Not imported: ' +
      `"Filter 0: ON PK ${'x'.repeat(44)}\u2026" (could not be read), "Filter 1: ON LP Fc 50 Hz" (a kind`), note);
    assert.ok(note.endsWith('"Filter 4: ON LP Fc 50 Hz" (a kind the bands do not play) \u2026 and 1996 more.'), note);
    assert.equal((await rows(page))[9][1], '110');
    await page.fill('#customProfileName', 'Still here');
    assert.equal(await page.inputValue('#customProfileName'), 'Still here');
    assert.deepEqual(s.pageErrors, []);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
    await s.close();
  }
});

test('dialog: add, edit, save', async () => {
  const s = await openedPage();
  try {
    const { page } = s;
    // "Add Custom": ten flat rows, frequency fields in steps of 1, no preamp; the title says it adds.
    const title = () => page.textContent('#customHeadphoneModalLabel');
    await openAdd(page);
    assert.equal(await title(), 'Add Custom Headphone');
    assert.equal(await page.inputValue('#customPreamp'), '0.0');
    const r = await rows(page);
    assert.equal(r.length, 10);
    for (let i = 0; i < 10; i++) assert.deepEqual(r[i], [String(i + 1), '1000', '0.0', '1.0', '1']);
    assert.deepEqual(await page.$$eval('.eq-freq', (l) => [...new Set(l.map((e) => e.step))]), ['1']);

    // Save: the name is needed, said in the dialog beside the field, which is marked; spaces are no name;
    // typing takes the mark away. Empty and zero fields take the defaults once a second Save confirms them.
    assert.deepEqual(await nameMissing(page), [false, null]);
    await page.fill('#customProfileName', '   ');
    await page.click('#saveCustomHeadphoneBtn');
    assert.deepEqual(await nameMissing(page), [true, 'Please enter a profile name.']);
    assert.equal(await page.getAttribute('#customProfileName', 'aria-invalid'), 'true');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'customProfileName');
    assert.equal(await page.getAttribute('#customHeadphoneModal', 'data-vz-dialog'), 'shown');
    assert.deepEqual(await s.postedOf('SAMFUI', 9), []);
    assert.deepEqual(s.alerts, []);
    await page.fill('#customProfileName', '  Studio Cans  ');
    assert.deepEqual(await nameMissing(page), [false, null]);
    const f = (sel, i) => page.locator(sel).nth(i);
    await f('.eq-freq', 0).fill('0');
    await f('.eq-q', 0).fill('0');
    await f('.eq-gain', 1).fill('');
    await f('.eq-freq', 2).fill('');
    await f('.eq-q', 2).fill('');
    await f('.eq-gain', 7).fill('-4.5');
    await f('.eq-type', 7).selectOption('2');
    await page.click('#saveCustomHeadphoneBtn');
    assert.deepEqual(await unsentNote(page), ['Not sent as typed:', 'Row 1 Freq "0" is no value a band plays: 1000 is sent.',
      'Row 1 Q "0" is no value a band plays: 1.0 is sent.', 'Row 2 Gain is empty: 0.0 is sent.',
      'Row 3 Freq is empty: 1000 is sent.', 'Row 3 Q is empty: 1.0 is sent.',
      'Save again to send these values, or change the fields.']);
    assert.deepEqual(await s.postedOf('SAMFUI', 9), []);
    await page.click('#saveCustomHeadphoneBtn');
    assert.equal(await unsentNote(page), null);
    // Open until the plug-in answers that the profile is saved.
    await s.feed([samfdScript(6, JSON.stringify({ alert: '', answers: 9 }))]);
    await dialogHidden(page, 'customHeadphoneModal');
    const [sent] = await s.postedOf('SAMFUI', 9);
    const doc = JSON.parse(sent.text);
    assert.deepEqual(Object.keys(doc), ['model', 'image', 'preamp', 'filters']);
    assert.deepEqual([doc.model, doc.image, doc.preamp, doc.filters.length], ['Studio Cans', '', 0, 10]);
    assert.deepEqual(doc.filters[0], { enabled: true, type: 1, freq: 1000, gain: 0, q: 1 });
    assert.deepEqual(doc.filters[1], { enabled: true, type: 1, freq: 1000, gain: 0, q: 1 });
    assert.deepEqual(doc.filters[2], { enabled: true, type: 1, freq: 1000, gain: 0, q: 1 });
    assert.deepEqual(doc.filters[7], { enabled: true, type: 2, freq: 1000, gain: -4.5, q: 1 });
    assert.equal(await page.inputValue('#customProfileName'), '');
    assert.equal((await rows(page))[7][2], '-4.5', 'the rows stay for the next opening');

    // "Edit": nothing to edit, a built-in model, a custom model.
    s.alerts.length = 0;
    await page.evaluate(() => { document.getElementById('headphones').value = 'None Flat'; });
    await page.click('#editCustomHeadphoneBtn');
    await page.evaluate(() => { document.getElementById('headphones').value = 'Nobody Nothing'; });
    await page.click('#editCustomHeadphoneBtn');
    assert.deepEqual(s.alerts, ['Please select a valid headphone profile to edit.', 'Could not find data for: Nobody Nothing']);

    const models = await page.evaluate(() => document.headphones.models);
    const builtIn = models.find((m) => m.brand === 'Sennheiser' && m.model === 'HD 600');
    await page.evaluate(() => { document.getElementById('headphones').value = 'Sennheiser HD 600'; });
    await page.click('#editCustomHeadphoneBtn');
    await dialogShown(page, 'customHeadphoneModal');
    assert.equal(await page.inputValue('#customProfileName'), 'Sennheiser HD 600 Copy', 'the copy keeps the brand');
    assert.equal(await title(), 'Edit a Copy as Custom Headphone');
    assert.equal(Number(await page.inputValue('#customPreamp')), Number(builtIn.preamp.toFixed(3)), 'the copy keeps the preamp');
    const edited = await rows(page);
    builtIn.filters.forEach((flt, i) => {
      assert.equal(Number(edited[i][1]), flt.freq);
      assert.ok(Math.abs(Number(edited[i][2]) - flt.gain) < 1e-6);
      assert.ok(Math.abs(Number(edited[i][3]) - flt.q) < 1e-6);
      assert.equal(Number(edited[i][4]), flt.type);
    });
    await page.click('#customHeadphoneModal .btn-close');
    await dialogHidden(page, 'customHeadphoneModal');

    const { customHeadphone } = loadFixtures();
    await page.evaluate((name) => { document.getElementById('headphones').value = name; }, customHeadphone.name);
    await page.click('#editCustomHeadphoneBtn');
    await dialogShown(page, 'customHeadphoneModal');
    assert.equal('Custom ' + (await page.inputValue('#customProfileName')), customHeadphone.name);
    assert.equal(await title(), 'Edit Custom Headphone');
    assert.deepEqual(s.pageErrors, []);
  } finally {
    await s.close();
  }
});

test('dialog: preamp and name from AutoEq, values held to their ranges, decimal commas', async () => {
  const s = await openedPage();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vz-autoeq-'));
  try {
    const { page } = s;
    await openAdd(page);

    // An AutoEq file: the preamp is taken, " ParametricEQ" dropped, values beyond the ranges held to them.
    const file = path.join(dir, 'Test Can X ParametricEQ.txt');
    fs.writeFileSync(file, ['Preamp: -5.8 dB', 'Filter 1: ON LSC Fc 10 Hz Gain 40 dB Q 0.05',
      'Filter 2: ON PK Fc 50000 Hz Gain -40 dB Q 12', 'Filter 3: ON HSC Fc 8000 Hz Gain -2,5 dB Q 0,7'].join('\n'));
    await page.setInputFiles('#importAutoEQFile', file);
    await page.waitForFunction(() => document.getElementById('customProfileName').value !== '');
    assert.equal(await page.inputValue('#customProfileName'), 'Test Can X');
    assert.equal(await page.inputValue('#customPreamp'), '-5.8');
    assert.deepEqual((await rows(page)).slice(0, 3), [['1', '20', '20.0', '0.1', '0'],
      ['2', '20000', '-20.0', '8.0', '1'], ['3', '8000', '-2.5', '0.7', '2']]);

    // Typed values: held to the range once the field is left, and marked so; a decimal comma is a point.
    const f = (sel, i) => page.locator(sel).nth(i);
    for (const [sel, i, typed, shown, held] of [['.eq-freq', 3, '99999', '20000', true], ['.eq-freq', 4, '5', '20', true],
      ['.eq-freq', 5, '105,5', '106', false],
      ['.eq-gain', 3, '25', '20.0', true], ['.eq-gain', 4, '-4,5', '-4.5', false], ['.eq-q', 3, '0,01', '0.1', true],
      ['.eq-q', 4, '9', '8.0', true], ['#customPreamp', 0, '-30', '-20.0', true]]) {
      await f(sel, i).fill(typed);
      await f(sel, i).blur();
      assert.equal(await f(sel, i).inputValue(), shown, `${sel} ${i} ${typed}`);
      assert.equal(await f(sel, i).evaluate((e) => e.classList.contains('is-invalid')), held, `${sel} ${i} ${typed}`);
    }
    await f('.eq-q', 5).fill('2,5');
    // The first Save says what is held; the second sends it.
    await page.click('#saveCustomHeadphoneBtn');
    assert.deepEqual(await unsentNote(page), ['Not sent as typed:',
      'Preamp "-30" is held to the range -20 to 20 dB: -20.0 is sent.',
      'Row 4 Freq "99999" is held to the range 20 to 20000 Hz: 20000 is sent.',
      'Row 4 Gain "25" is held to the range -20 to 20 dB: 20.0 is sent.',
      'Row 4 Q "0,01" is held to the range 0.1 to 8: 0.1 is sent.',
      'Row 5 Freq "5" is held to the range 20 to 20000 Hz: 20 is sent.',
      'Row 5 Q "9" is held to the range 0.1 to 8: 8.0 is sent.',
      'Save again to send these values, or change the fields.']);
    assert.deepEqual(await s.postedOf('SAMFUI', 9), []);
    await page.click('#saveCustomHeadphoneBtn');
    await s.feed([samfdScript(6, JSON.stringify({ alert: '', answers: 9 }))]);
    await dialogHidden(page, 'customHeadphoneModal');
    const doc = JSON.parse((await s.postedOf('SAMFUI', 9))[0].text);
    assert.deepEqual(Object.keys(doc), ['model', 'image', 'preamp', 'filters']);
    assert.deepEqual([doc.model, doc.preamp], ['Test Can X', -20]);
    assert.deepEqual(doc.filters.slice(0, 6).map((x) => [x.type, x.freq, x.gain, x.q]), [[0, 20, 20, 0.1],
      [1, 20000, -20, 8], [2, 8000, -2.5, 0.7], [1, 20000, 20, 0.1], [1, 20, -4.5, 8], [1, 106, 0, 2.5]]);

    // The ranges are the parameters' as the plug-in lists them: a list with a narrower Q and gain holds to those.
    const listed = JSON.parse(Buffer.from(/"([^"]+)"/.exec(parameterListScript())[1], 'base64').toString('utf8'));
    const narrowed = listed.params.filter((p) => p.name === 'Eq Q 0' || p.name === 'Headphone gain')
      .map((p) => (p.name === 'Eq Q 0' ? { ...p, max: 4 } : { ...p, min: -10 }));
    assert.equal(narrowed.length, 2);
    await s.feed([samfdScript(-1, JSON.stringify({ id: 'params', params: narrowed }))]);
    await openAdd(page);
    for (const [sel, typed, shown] of [['.eq-q', '9', '4.0'], ['#customPreamp', '-30', '-10.0']]) {
      await f(sel, 0).fill(typed);
      await f(sel, 0).blur();
      assert.equal(await f(sel, 0).inputValue(), shown, `${sel} ${typed}`);
    }
    assert.deepEqual(s.alerts, []);
    assert.deepEqual(s.pageErrors, []);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
    await s.close();
  }
});

test('dialog fields show what is sent: whole hertz, no number as the default and marked, arrows inside the range', async () => {
  const s = await openedPage();
  try {
    const { page } = s;
    await openAdd(page);
    const f = (sel, i) => page.locator(sel).nth(i);
    const marked = (sel, i) => f(sel, i).evaluate((e) => [e.classList.contains('is-invalid'), e.getAttribute('aria-invalid'), e.title]);
    // Typed, then left (Tab) or Enter: the field shows what is sent.
    for (const [sel, i, typed, commit, shown, mark] of [
      ['.eq-freq', 0, '19999.6', 'Tab', '20000', false],
      ['.eq-freq', 1, '105,5', 'Enter', '106', false],
      ['.eq-freq', 2, '2 kHz', 'Tab', '2000', false],
      ['.eq-freq', 3, '1,000', 'Enter', '1000', true],
      ['.eq-q', 0, 'Q 2', 'Enter', '1.0', true],
      ['.eq-q', 1, '', 'Tab', '1.0', true],
      ['.eq-gain', 0, '1.23456', 'Enter', '1.235', false],
      ['.eq-gain', 1, '+3 dB', 'Tab', '3.0', false],
      ['#customPreamp', 0, '-2..5', 'Enter', '0.0', true],
    ]) {
      await f(sel, i).fill(typed);
      await f(sel, i).press(commit);
      assert.equal(await f(sel, i).inputValue(), shown, `${sel} ${i} "${typed}" ${commit}`);
      assert.deepEqual((await marked(sel, i)).slice(0, 2), mark ? [true, 'true'] : [false, null], `${sel} ${i} "${typed}"`);
    }
    assert.equal((await marked('.eq-q', 0))[2], '"Q 2" is no number: 1.0 is sent');
    assert.equal((await marked('.eq-q', 1))[2], 'Empty: 1.0 is sent');
    // Typing takes the mark away.
    await f('.eq-q', 1).fill('4');
    assert.deepEqual(await marked('.eq-q', 1), [false, null, '']);

    // The arrow keys step inside the range, from the value sent.
    for (const [sel, i, from, key, shown] of [['.eq-q', 2, '0.1', 'ArrowDown', '0.1'], ['.eq-q', 3, '0.15', 'ArrowDown', '0.1'],
      ['.eq-q', 4, '8', 'ArrowUp', '8.0'], ['.eq-q', 5, '', 'ArrowUp', '1.1'], ['.eq-q', 6, 'Q 2', 'ArrowDown', '0.9'],
      ['.eq-freq', 4, '20', 'ArrowDown', '20'], ['.eq-freq', 5, '19999.6', 'ArrowUp', '20000'],
      ['.eq-freq', 6, '', 'ArrowUp', '1001'], ['.eq-gain', 2, '19.95', 'ArrowUp', '20.0'],
      ['.eq-gain', 3, '-20', 'ArrowDown', '-20.0'], ['#customPreamp', 0, '20', 'ArrowUp', '20.0']]) {
      await f(sel, i).fill(from);
      await f(sel, i).press(key);
      assert.equal(await f(sel, i).inputValue(), shown, `${sel} ${i} "${from}" ${key}`);
    }

    // Text put in the fields without typing: Save shows what it sends, and says what is not as typed.
    await page.evaluate(() => {
      document.querySelectorAll('.eq-freq')[7].value = '440.4';
      document.querySelectorAll('.eq-q')[7].value = 'wide';
    });
    await page.fill('#customProfileName', 'Shown');
    await page.click('#saveCustomHeadphoneBtn');
    assert.equal(await f('.eq-freq', 7).inputValue(), '440');
    assert.equal(await f('.eq-q', 7).inputValue(), '1.0');
    assert.ok((await marked('.eq-q', 7))[0]);
    assert.deepEqual(await unsentNote(page), ['Not sent as typed:', 'Row 1 Q "Q 2" is no number: 1.0 is sent.',
      'Row 4 Freq "1,000" may mean 1 or 1000 Hz: 1000 is sent.', 'Row 8 Q "wide" is no number: 1.0 is sent.',
      'Save again to send these values, or change the fields.']);
    assert.deepEqual(await s.postedOf('SAMFUI', 9), []);
    await page.click('#saveCustomHeadphoneBtn');
    const doc = JSON.parse((await s.postedOf('SAMFUI', 9))[0].text);
    const shownRows = (await rows(page)).map((r) => [Number(r[4]), Number(r[1]), Number(r[2]), Number(r[3])]);
    assert.deepEqual(doc.filters.map((x) => [x.type, x.freq, x.gain, x.q]), shownRows);
    assert.deepEqual(doc.filters.slice(0, 4).map((x) => [x.freq, x.gain, x.q]),
      [[20000, 1.235, 1], [106, 3, 4], [2000, 20, 0.1], [1000, -20, 0.1]]);
    assert.equal(doc.preamp, 20);
    assert.deepEqual(s.pageErrors, []);
  } finally {
    await s.close();
  }
});

// Typed forms and what is sent for them: [field, typed, shown and sent, the field's tooltip when it is marked].
const kTypedForms = [
  ['.eq-freq', '2k', '2000'], ['.eq-freq', '2K', '2000'], ['.eq-freq', '2 kHz', '2000'], ['.eq-freq', '12 kHz', '12000'],
  ['.eq-freq', '12kHz', '12000'], ['.eq-freq', '2,5k', '2500'], ['.eq-freq', '1.5 KHZ', '1500'],
  ['.eq-freq', '1,000k', '1000'], ['.eq-freq', '250 Hz', '250'], ['.eq-freq', '250hz', '250'],
  ['.eq-freq', '+4k', '4000'], ['.eq-freq', '12\u00a0kHz', '12000'], ['.eq-freq', '105,5 Hz', '106'],
  ['.eq-freq', '8.000', '1000', '"8.000" may mean 8 or 8000 Hz: 1000 is sent'],
  ['.eq-freq', '1,000', '1000', '"1,000" may mean 1 or 1000 Hz: 1000 is sent'],
  ['.eq-freq', '20,500 Hz', '1000', '"20,500 Hz" may mean 20.5 or 20500 Hz: 1000 is sent'],
  ['.eq-freq', '25k', '20000', '"25k" is held to the range 20 to 20000 Hz: 20000 is sent'],
  ['.eq-freq', '\u22122k', '20', '"\u22122k" is held to the range 20 to 20000 Hz: 20 is sent'],
  ['.eq-freq', '0', '1000', '"0" is no value a band plays: 1000 is sent'],
  ['.eq-freq', '4kk', '1000', '"4kk" is no number: 1000 is sent'],
  ['.eq-freq', '2 k Hz', '1000', '"2 k Hz" is no number: 1000 is sent'],
  ['.eq-freq', '300 dB', '1000', '"300 dB" is no number: 1000 is sent'],
  ['.eq-freq', '1.000,5', '1000', '"1.000,5" is no number: 1000 is sent'],
  ['.eq-freq', '', '1000', 'Empty: 1000 is sent'],
  ['.eq-gain', '-3 dB', '-3.0'], ['.eq-gain', '+2.5dB', '2.5'], ['.eq-gain', '\u22124', '-4.0'],
  ['.eq-gain', '\u22124 dB', '-4.0'], ['.eq-gain', '+3 DB', '3.0'], ['.eq-gain', '2,5 dB', '2.5'],
  ['.eq-gain', '1.000', '1.0'],
  ['.eq-gain', '25 dB', '20.0', '"25 dB" is held to the range -20 to 20 dB: 20.0 is sent'],
  ['.eq-gain', '\u20133', '0.0', '"\u20133" is no number: 0.0 is sent'],
  ['.eq-gain', '- 3', '0.0', '"- 3" is no number: 0.0 is sent'],
  ['.eq-gain', '3 Hz', '0.0', '"3 Hz" is no number: 0.0 is sent'],
  ['.eq-gain', ' \u22124 dB ', '-4.0'], ['.eq-q', '0,707', '0.707'], ['.eq-q', '+2', '2.0'],
  ['.eq-q', '   ', '1.0', 'Empty: 1.0 is sent'],
  ['.eq-q', 'Q 2', '1.0', '"Q 2" is no number: 1.0 is sent'],
  ['.eq-q', '2 dB', '1.0', '"2 dB" is no number: 1.0 is sent'],
  ['.eq-q', '0', '1.0', '"0" is no value a band plays: 1.0 is sent'],
  ['.eq-q', '0.05', '0.1', '"0.05" is held to the range 0.1 to 8: 0.1 is sent'],
  ['#customPreamp', '\u22126.3 dB', '-6.3'], ['#customPreamp', '+3dB', '3.0'],
  ['#customPreamp', '-30 dB', '-20.0', '"-30 dB" is held to the range -20 to 20 dB: -20.0 is sent'],
];

test('dialog: typed forms read as meant (k, kHz, Hz, dB, signs); the rest, ambiguous or held, marked', async () => {
  const s = await openedPage();
  try {
    const { page } = s;
    await openAdd(page);
    await page.fill('#customProfileName', 'Forms');
    const key = { '.eq-freq': 'freq', '.eq-gain': 'gain', '.eq-q': 'q' };
    // Rounds of cases, each case in a field of its own; Save shows and marks, a second Save sends when one is marked.
    const cases = [...kTypedForms];
    while (cases.length) {
      const round = [];
      for (const c of [...cases]) {
        const i = round.filter((r) => r[0] === c[0]).length;
        if (i >= (c[0] === '#customPreamp' ? 1 : 10)) continue;
        round.push([c[0], c[1], c[2], c[3], i]);
        cases.splice(cases.indexOf(c), 1);
        await page.locator(c[0]).nth(i).fill(c[1]);
      }
      await page.click('#saveCustomHeadphoneBtn');
      const shown = await page.evaluate((list) => list.map(([sel, , , , i]) => {
        const e = document.querySelectorAll(sel)[i];
        return [e.value, e.classList.contains('is-invalid') ? e.title : null];
      }), round);
      round.forEach(([sel, typed, value, said], k) => assert.deepEqual(shown[k], [value, said ?? null], `${sel} "${typed}"`));
      if (round.some((r) => r[3])) {
        assert.deepEqual(await s.postedOf('SAMFUI', 9), []);
        await page.click('#saveCustomHeadphoneBtn');
      }
      const posted = await s.postedOf('SAMFUI', 9);
      assert.equal(posted.length, 1);
      const doc = JSON.parse(posted[0].text);
      for (const [sel, typed, value, , i] of round) {
        assert.equal(sel === '#customPreamp' ? doc.preamp : doc.filters[i][key[sel]], Number(value), `${sel} "${typed}" sent`);
      }
      await s.clearPosted();
    }
    assert.deepEqual(s.alerts, []);
    assert.deepEqual(s.pageErrors, []);
  } finally {
    await s.close();
  }
});

test('dialog: Save says every marked field, the focused one too, before it sends; a second Save sends', async () => {
  const s = await openedPage();
  try {
    const { page } = s;
    await openAdd(page);
    const f = (sel, i) => page.locator(sel).nth(i);
    await page.fill('#customProfileName', 'Typed');
    // Read as typed, row 4 still with the focus at Save: sent at once.
    for (const [i, freq, gain] of [[0, '2k', '-3 dB'], [1, '12 kHz', '+2.5dB'], [2, '250', '\u22124']]) {
      await f('.eq-freq', i).fill(freq);
      await f('.eq-gain', i).fill(gain);
    }
    await f('.eq-freq', 3).fill('4k');
    await page.click('#saveCustomHeadphoneBtn');
    let [sent] = await s.postedOf('SAMFUI', 9);
    assert.deepEqual(JSON.parse(sent.text).filters.slice(0, 5).map((x) => [x.freq, x.gain]),
      [[2000, -3], [12000, 2.5], [250, -4], [4000, 0], [1000, 0]]);
    assert.equal(await unsentNote(page), null);
    await s.clearPosted();

    // A field left before Save and the one with the focus at Save: both marked and said, nothing sent.
    await f('.eq-freq', 4).fill('8.000');
    await f('.eq-freq', 4).press('Tab');
    await f('.eq-gain', 5).fill('3 dbb');
    await f('.eq-q', 6).fill('12');
    assert.equal(await page.evaluate(() => document.activeElement === document.querySelectorAll('.eq-q')[6]), true);
    await page.click('#saveCustomHeadphoneBtn');
    const said = ['Not sent as typed:', 'Row 5 Freq "8.000" may mean 8 or 8000 Hz: 1000 is sent.',
      'Row 6 Gain "3 dbb" is no number: 0.0 is sent.', 'Row 7 Q "12" is held to the range 0.1 to 8: 8.0 is sent.',
      'Save again to send these values, or change the fields.'];
    assert.deepEqual(await unsentNote(page), said);
    assert.deepEqual(await page.$$eval('.is-invalid', (l) => l.map((e) => e.value)), ['1000', '0.0', '8.0']);
    assert.equal(await page.getAttribute('#customHeadphoneModal', 'data-vz-dialog'), 'shown');
    assert.deepEqual(await s.postedOf('SAMFUI', 9), []);

    // Changing a field takes its mark and its line away; a new mark is said before anything is sent.
    await f('.eq-gain', 5).fill('3');
    assert.deepEqual(await unsentNote(page), [said[0], said[1], said[3], said[4]]);
    await f('.eq-freq', 6).fill('50k');
    await page.click('#saveCustomHeadphoneBtn');
    assert.deepEqual(await unsentNote(page), [said[0], said[1], 'Row 7 Freq "50k" is held to the range 20 to ' +
      '20000 Hz: 20000 is sent.', said[3], said[4]]);
    assert.deepEqual(await s.postedOf('SAMFUI', 9), []);

    // Escape closes the dialog; opened again (its rows kept), the note is gone and the marks said stay said.
    await page.keyboard.press('Escape');
    await dialogHidden(page, 'customHeadphoneModal');
    await page.evaluate(() => dialogOf(document.getElementById('customHeadphoneModal')).show());
    await dialogShown(page, 'customHeadphoneModal');
    assert.equal(await unsentNote(page), null);

    // Confirmed: the second Save sends what the marks said.
    await page.click('#saveCustomHeadphoneBtn');
    assert.equal(await unsentNote(page), null);
    [sent] = await s.postedOf('SAMFUI', 9);
    assert.deepEqual(JSON.parse(sent.text).filters.slice(4, 7).map((x) => [x.freq, x.gain, x.q]),
      [[1000, 0, 1], [1000, 3, 1], [20000, 0, 8]]);

    // Every field changed back to a number: the note goes and the next Save sends at once.
    await s.clearPosted();
    await f('.eq-freq', 4).fill('1');
    await page.click('#saveCustomHeadphoneBtn');
    assert.ok(await unsentNote(page));
    for (const [sel, i, typed] of [['.eq-freq', 4, '200'], ['.eq-freq', 6, '2k'], ['.eq-q', 6, '2']]) await f(sel, i).fill(typed);
    assert.equal(await unsentNote(page), null);
    await page.click('#saveCustomHeadphoneBtn');
    assert.equal((await s.postedOf('SAMFUI', 9)).length, 1);
    assert.deepEqual(s.alerts, []);
    assert.deepEqual(s.pageErrors, []);
  } finally {
    await s.close();
  }
});

test('edit before the headphone list arrived', async () => {
  const s = await openPage(browser);
  s.alerts = [];
  s.page.on('dialog', (d) => { s.alerts.push(d.message()); d.accept().catch(() => {}); });
  try {
    await s.page.click('#editCustomHeadphoneBtn');
    assert.deepEqual(s.alerts, ['Headphone data not loaded yet.']);
  } finally {
    await s.close();
  }
});
