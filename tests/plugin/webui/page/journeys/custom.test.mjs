// User journeys of custom headphone profiles and of names the user types, the real plug-in behind the page:
// - an AutoEq ParametricEQ text file (fixtures/: the Sennheiser HD 600 row of the AutoEq table, written as
//   AutoEq writes it) is imported into the dialog, saved as a custom profile named without " ParametricEQ",
//   added to the list and selected, stored in the settings folder, played as imported, and listed again after a
//   restart of the plug-in;
// - it sounds as AutoEq's own numbers say, preamp included: the plug-in's output against the textbook (RBJ
//   cookbook) cascade of the file's filters plus its preamp, and the preamp moves the level by exactly its value;
// - a custom headphone file with values beyond the band parameters' ranges is read with them held to the ranges;
// - the dialog shows what the bands play: an import names the lines it left out and the values it changed, and
//   "Fc 1,000 Hz" plays at 1000 Hz; a typed 19999.6 Hz shows, is stored and plays as 20000, "Q 2" (no number) shows
//   and plays as Q 1 once a second Save confirms what the first said, ArrowDown at Q 0.1 stays 0.1; "Edit" shows
//   the same values again;
// - values typed as engineers type them ("2k" / "-3 dB", "12 kHz" / "+2.5dB", "250" / "−4" with the minus sign
//   U+2212, "4k" with the focus still in it at Save) are saved and played as meant; "8.000" (a thousands or a
//   decimal point), "3 dbb" (no number) and "30k" (beyond 20 kHz) are marked and said in the dialog by the first
//   Save, which sends nothing; the second sends the defaults and the held value, saved and played;
// - hostile names typed in the page (a preset named with path separators, a profile whose model is "../x",
//   names with quotes and angle brackets) change nothing outside the settings folder, and show as plain text;
// - in dark mode: a model list in natural order (DT 240 before DT 1770); "Edit" on a built-in model proposes a
//   copy that keeps the brand in its name, and saves it under that name; Save with no name is refused with a
//   message in the dialog and the field marked, nothing sent; an AutoEq file of eleven filters names the one left
//   out before anything is saved; the name field looks like the other fields, and the titles on the gold bars,
//   the name and the messages read at 4.5:1 or more;
// - long names: a profile whose file name fits is saved, one too long for a file is refused in an alert with the
//   dialog keeping what was typed; a default name longer than the preferences keep is refused in an alert, never
//   stored cut; the star shows the default again after a profile is saved; a profile saved while an older file
//   holds it closes the dialog, and an alert names the file played from now on and the older one.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import {
  chartValues, chooseHeadphone, colourTools, dialogHidden, dialogShown, fixtures, isTagged, listTree,
  makeTempFolder, openSession, postText, readJson, settle, useBrowser,
} from './session.mjs';

const shared = useBrowser();

const kFixture = path.join(fixtures, 'Sennheiser HD 600 ParametricEQ.txt');
const kNineLines = path.join(fixtures, 'Nine Lines ParametricEQ.txt');

// The fixture's preamp in dB, as AutoEq wrote it.
function fixturePreamp() {
  return Number(/^Preamp: (\S+) dB/m.exec(fs.readFileSync(kFixture, 'utf8'))[1]);
}

// AutoEq's own response in dB at `hz`: the textbook (RBJ cookbook) cascade of the filters [type, Hz, dB, Q]
// (0 low shelf, 1 peak, 2 high shelf) at the page host's 48 kHz, plus the preamp. Closed form.
function autoEqResponseDb(filters, preampDb, hz, rate = 48000) {
  let db = preampDb;
  const w = (2 * Math.PI * hz) / rate;
  const magnitude = (k) => Math.hypot(k[0] + k[1] * Math.cos(w) + k[2] * Math.cos(2 * w),
    k[1] * Math.sin(w) + k[2] * Math.sin(2 * w));
  for (const [type, f0, gainDb, q] of filters) {
    const a = Math.pow(10, gainDb / 40);
    const w0 = (2 * Math.PI * f0) / rate;
    const cos = Math.cos(w0);
    const alpha = Math.sin(w0) / (2 * q);
    const s = 2 * Math.sqrt(a) * alpha;
    let num;
    let den;
    if (type === 1) {
      num = [1 + alpha * a, -2 * cos, 1 - alpha * a];
      den = [1 + alpha / a, -2 * cos, 1 - alpha / a];
    } else {
      const sign = type === 0 ? 1 : -1; // a high shelf is the low shelf with cos negated
      const c = sign * cos;
      num = [a * (a + 1 - (a - 1) * c + s), sign * 2 * a * (a - 1 - (a + 1) * c), a * (a + 1 - (a - 1) * c - s)];
      den = [a + 1 + (a - 1) * c + s, sign * -2 * (a - 1 + (a + 1) * c), a + 1 + (a - 1) * c - s];
    }
    db += 20 * Math.log10(magnitude(num) / magnitude(den));
  }
  return db;
}

// The filters of the fixture as AutoEq wrote them: [type, Hz, dB, Q].
function fixtureFilters() {
  const kinds = { LSC: 0, PK: 1, HSC: 2 };
  return fs.readFileSync(kFixture, 'utf8').split('\n').filter((l) => l.startsWith('Filter')).map((l) => {
    const m = /ON (\w+) Fc (\S+) Hz Gain (\S+) dB Q (\S+)/.exec(l);
    return [kinds[m[1]], Number(m[2]), Number(m[3]), Number(m[4])];
  });
}

function dialogRows(page) {
  return page.$$eval('#eqPointsTableLeft tbody tr, #eqPointsTableRight tbody tr', (rows) => rows.map((r) => [
    Number(r.querySelector('.eq-type').value), Number(r.querySelector('.eq-freq').value),
    Number(r.querySelector('.eq-gain').value), Number(r.querySelector('.eq-q').value)]));
}

function headphoneFiles(folder) {
  return fs.readdirSync(folder).filter((n) => n.endsWith('.headphone'));
}

async function addCustomProfile(session, name, fillRows) {
  const { page, relay } = session;
  await page.click('#addCustomHeadphoneBtn');
  await dialogShown(page, 'customHeadphoneModal');
  if (fillRows) await fillRows(page);
  if (name !== undefined) await page.fill('#customProfileName', name);
  const from = relay.posts.length;
  await page.click('#saveCustomHeadphoneBtn');
  const posted = await relay.waitForPost(isTagged(9), { from });
  await dialogHidden(page, 'customHeadphoneModal');
  return posted;
}

test('AutoEq import: saved as a custom profile, selected, stored, played, kept over a restart', async () => {
  const folder = makeTempFolder();
  let session = await openSession(shared.browser, { settingsFolder: folder });
  const expected = fixtureFilters();
  assert.equal(expected.length, 10);
  try {
    const { page, relay } = session;
    await page.click('#room-simulation-on-off');
    const dataFrom = relay.data.length;
    const posted = await addCustomProfile(session, undefined, async () => {
      // The button opens the file chooser of the hidden field.
      const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#importAutoEQBtn')]);
      await chooser.setFiles(kFixture);
      await page.waitForFunction(() => document.getElementById('customProfileName').value !== '');
      assert.equal(await page.inputValue('#customProfileName'), 'Sennheiser HD 600');
      assert.equal(Number(await page.inputValue('#customPreamp')), fixturePreamp());
      assert.deepEqual(await dialogRows(page), expected);
      assert.equal(await page.inputValue('#importAutoEQFile'), '', 'the same file can be chosen again');
      await session.screenshot('autoeq-imported');
    });

    // The document the page sent: the rows as imported, in the page's key order.
    const doc = JSON.parse(postText(posted));
    assert.deepEqual(Object.keys(doc), ['model', 'image', 'preamp', 'filters']);
    assert.equal(doc.model, 'Sennheiser HD 600');
    assert.equal(doc.preamp, fixturePreamp());
    assert.deepEqual(doc.filters.map((f) => [f.type, f.freq, f.gain, f.q]), expected);
    assert.deepEqual(Object.keys(doc.filters[0]), ['enabled', 'type', 'freq', 'gain', 'q']);

    // Added and selected.
    const name = 'Custom Sennheiser HD 600';
    await page.waitForFunction((n) => document.getElementById('headphones').value === n, name);
    await relay.waitForData(2, (t) => t === 'DONE', { from: dataFrom });
    await settle(session);
    const models = await page.evaluate(() => document.headphones.models);
    assert.equal(models.length, 334);
    assert.equal(models[333].brand + ' ' + models[333].model, name);
    assert.ok(await page.locator('#headphoneBrand option', { hasText: 'Custom' }).count());

    // Stored in the settings folder.
    const files = headphoneFiles(folder);
    assert.deepEqual(files, ['Custom Sennheiser HD 600.headphone']);
    const stored = readJson(path.join(folder, files[0]));
    assert.equal(stored.model, 'Sennheiser HD 600');
    assert.equal(stored.preamp, fixturePreamp());
    assert.deepEqual(stored.filters.map((f) => [f.type, f.freq, f.gain, f.q]), expected);

    // Played as imported: the output is "Headphone gain" plus the curve the chart shows.
    const curve = await chartValues(page);
    const hz = [100, 1000, 3000, 7000, 12000];
    const heard = await relay.probe(hz);
    const gain = -20 + 40 * relay.params[51];
    hz.forEach((f, k) => assert.ok(Math.abs(heard[k] - (gain + curve[(f - 20) / 10])) < 0.1, `${f} Hz`));
    assert.deepEqual(relay.errors, []);
  } finally {
    await session.close();
  }

  // A profile whose values lie beyond the band parameters' ranges, put in the folder by hand.
  fs.writeFileSync(path.join(folder, 'Wide Can.headphone'), JSON.stringify({ model: 'Wide Can', preamp: 0,
    filters: [{ enabled: true, type: 1, freq: 50000, gain: 40, q: 12 }, { enabled: true, type: 1, freq: 5, gain: -40,
      q: 0.01 }] }));

  session = await openSession(shared.browser, { settingsFolder: folder });
  try {
    const { page } = session;
    const models = await page.evaluate(() => document.headphones.models);
    assert.ok(models.some((m) => m.brand === 'Custom' && m.model === 'Sennheiser HD 600'));
    // Read with its values held to 20-20000 Hz, -20..20 dB and Q 0.1-8.
    const wide = models.find((m) => m.model === 'Wide Can');
    assert.deepEqual(wide.filters.slice(0, 2).map((f) => [f.freq, f.gain, Number(f.q.toFixed(6))]),
      [[20000, 20, 8], [20, -20, 0.1]]);
    await page.click('#headphones');
    await dialogShown(page, 'headphonesModal');
    await page.selectOption('#headphoneBrand', { label: 'Custom' });
    assert.deepEqual((await page.$$eval('#headphoneModel option', (o) => o.map((x) => x.textContent))).sort(),
      ['Sennheiser HD 600', 'Wide Can']);
  } finally {
    await session.close();
  }
});

test('an imported profile sounds as AutoEq says, preamp included', async () => {
  const session = await openSession(shared.browser, {});
  try {
    const { page, relay } = session;
    // The room off, so the probe hears the headphone correction alone.
    await page.click('#room-simulation-on-off');
    await addCustomProfile(session, undefined, async () => {
      await page.setInputFiles('#importAutoEQFile', kFixture);
      await page.waitForFunction(() => document.getElementById('customProfileName').value !== '');
    });
    await page.waitForFunction(() => document.getElementById('headphones').value === 'Custom Sennheiser HD 600');
    await settle(session);
    const filters = fixtureFilters();
    const preamp = fixturePreamp();
    // The product's bands are not the textbook's: its resonant shelves ("LS Reso", "HS Reso.") differ from the
    // cookbook shelves by up to 1.4 dB an octave either side of their corner (105 Hz, 10 kHz), its bells by a
    // few tenths of a dB at the top. Where neither shelf turns (1-2 kHz, 4 kHz) and at the high shelf's plateau
    // (12-16 kHz) the two agree within 0.25 dB; everywhere within 1.5 dB. A preamp left out is 6.3 dB off.
    const hz = [30, 100, 200, 1000, 1500, 2000, 4000, 12000, 16000];
    const agreeing = [1000, 1500, 2000, 4000, 12000, 16000];
    const heard = await relay.probe(hz);
    hz.forEach((f, k) => {
      const off = heard[k] - autoEqResponseDb(filters, preamp, f);
      assert.ok(Math.abs(off) < (agreeing.includes(f) ? 0.25 : 1.5), `${f} Hz: ${off.toFixed(3)} dB from AutoEq's`);
    });

    // The same profile edited to no preamp: the level moves by exactly the preamp, at every frequency.
    await page.click('#editCustomHeadphoneBtn');
    await dialogShown(page, 'customHeadphoneModal');
    assert.equal(Number(await page.inputValue('#customPreamp')), preamp);
    await page.fill('#customPreamp', '0');
    const from = relay.posts.length;
    await page.click('#saveCustomHeadphoneBtn');
    await relay.waitForPost(isTagged(9), { from });
    await dialogHidden(page, 'customHeadphoneModal');
    await settle(session);
    const withoutPreamp = await relay.probe(hz);
    hz.forEach((f, k) => assert.ok(Math.abs(heard[k] - withoutPreamp[k] - preamp) < 0.01, `${f} Hz`));
    assert.deepEqual(relay.errors, []);
  } finally {
    await session.close();
  }
});

// Band `b`'s frequency (Hz) and Q as the plug-in holds them, from the normalized values it sent the page: "Eq Freq"
// is linear over 20-20000 Hz, "Eq Q" a square law over 0.1-8.
function bandPlays(relay, b) {
  return [20 + relay.params[5 * b + 2] * 19980, 0.1 + relay.params[5 * b + 4] ** 2 * 7.9];
}

test('the dialog shows what the bands play: an import names what it changed, typed values show as they play', async () => {
  const folder = makeTempFolder();
  const session = await openSession(shared.browser, { settingsFolder: folder });
  const { page, relay, alerts } = session;
  try {
    const f = (sel, i) => page.locator(sel).nth(i);
    const posted = await addCustomProfile(session, undefined, async () => {
      await page.setInputFiles('#importAutoEQFile', kNineLines);
      await page.waitForFunction(() => document.getElementById('customProfileName').value !== '');
      const note = await page.textContent('#customImportNote');
      for (const named of ['"Filter 2: ON PK Fc 2.5 kHz', '"Filter 3: ON HP', '"Filter 4: ON NO', '"Filter 5: ON PK Fc 3000 Hz',
        '"Filter 7: ON LS 12dB', 'Filter 8: Fc "1,000"', 'Q 0.05 held to Q 0.1', 'Preamp -25.0 dB held to -20.0 dB'])
        assert.ok(note.includes(named), `${named} in: ${note}`);
      assert.ok(!note.includes('Filter 6'), 'a filter switched off is not named');
      // Typed as a user does: left with Tab, Enter, an arrow key.
      await f('.eq-freq', 3).fill('19999.6');
      await f('.eq-freq', 3).press('Tab');
      assert.equal(await f('.eq-freq', 3).inputValue(), '20000');
      await f('.eq-q', 3).fill('Q 2');
      await f('.eq-q', 3).press('Enter');
      assert.equal(await f('.eq-q', 3).inputValue(), '1.0');
      await f('.eq-q', 4).fill('0.1');
      await f('.eq-q', 4).press('ArrowDown');
      assert.equal(await f('.eq-q', 4).inputValue(), '0.1');
      // The first Save says what "Q 2" is sent as and sends nothing; the second (addCustomProfile's) sends.
      const from = relay.posts.length;
      await page.click('#saveCustomHeadphoneBtn');
      await page.waitForSelector('#customUnsentNote:not([hidden])');
      assert.equal(await page.textContent('#customUnsentNote'), 'Not sent as typed:\nRow 4 Q "Q 2" is no number: ' +
        '1.0 is sent.\nSave again to send these values, or change the fields.');
      await session.screenshot('custom-shows-what-plays');
      await settle(session);
      assert.equal(relay.posts.slice(from).filter(isTagged(9)).length, 0);
    });
    const doc = JSON.parse(postText(posted));
    assert.deepEqual(doc.filters.slice(0, 5).map((x) => [x.type, x.freq, x.q]),
      [[1, 100, 1], [1, 1000, 2], [2, 10000, 0.1], [1, 20000, 1], [1, 1000, 0.1]]);
    await page.waitForFunction(() => document.getElementById('headphones').value === 'Custom Nine Lines');
    await settle(session);

    // What the bands play: "Fc 1,000 Hz" at 1000 Hz, the typed frequency and Qs as the fields showed them.
    const plays = [0, 1, 2, 3, 4].map((b) => bandPlays(relay, b));
    // (The page gets normalized values to six or so digits: a few hundredths of a hertz, a millionth of a Q.)
    assert.deepEqual(plays.map(([hz, q]) => [Math.round(hz), Number(q.toFixed(3))]),
      [[100, 1], [1000, 2], [10000, 0.1], [20000, 1], [1000, 0.1]]);
    for (const [hz] of plays) assert.ok(Math.abs(hz - Math.round(hz)) < 0.05, `${hz} Hz is a whole hertz`);
    const stored = readJson(path.join(folder, 'Custom Nine Lines.headphone'));
    assert.deepEqual(stored.filters.slice(0, 5).map((x) => x.freq), [100, 1000, 10000, 20000, 1000]);

    // "Edit" shows the profile as it plays.
    await page.click('#editCustomHeadphoneBtn');
    await dialogShown(page, 'customHeadphoneModal');
    const shown = await dialogRows(page);
    assert.deepEqual(shown.slice(0, 5).map((r) => [r[1], r[3]]), plays.map(([hz, q]) => [Math.round(hz), Number(q.toFixed(3))]));
    await page.click('#customHeadphoneModal .btn-close');
    await dialogHidden(page, 'customHeadphoneModal');
    assert.deepEqual(alerts, []);
    assert.deepEqual(relay.errors, []);
  } finally {
    await session.close();
  }
});

// Types `rows` ([row index, freq, gain]) into the dialog's fields, the last field typed keeping the focus.
async function typeRows(page, rows) {
  for (const [i, freq, gain] of rows) {
    if (gain !== undefined) await page.locator('.eq-gain').nth(i).fill(gain);
    await page.locator('.eq-freq').nth(i).fill(freq);
  }
}

test('typed as engineers type: "2k", "12 kHz", "-3 dB", "+2.5dB", "−4" saved and played as meant; no number, ' +
  'ambiguous or held said before a second Save sends it', async () => {
  const folder = makeTempFolder();
  const session = await openSession(shared.browser, { settingsFolder: folder });
  const { page, relay, alerts } = session;
  const file = path.join(folder, 'Custom Typed Rows.headphone');
  const stored = () => readJson(file).filters.map((x) => [x.type, x.freq, x.gain, x.q]);
  // What plays against the textbook (RBJ cookbook) cascade of the stored bands: within 0.5 dB (the product's bells
  // are not the textbook's: 0.4 dB apart an octave from a 6 dB bell beside a -3 dB one).
  const playsAsStored = async (hz) => {
    const heard = await relay.probe(hz);
    hz.forEach((f, k) => {
      const off = heard[k] - autoEqResponseDb(stored(), readJson(file).preamp, f);
      assert.ok(Math.abs(off) < 0.5, `${f} Hz: ${heard[k].toFixed(2)} dB, ${off.toFixed(3)} dB from the stored bands`);
    });
    return heard;
  };
  try {
    await page.click('#room-simulation-on-off');
    // Rows 1 to 3 with units, signs and a minus sign copied from a web page; row 4 keeps the focus at Save.
    let from = relay.posts.length;
    await page.click('#addCustomHeadphoneBtn');
    await dialogShown(page, 'customHeadphoneModal');
    await page.fill('#customProfileName', 'Typed Rows');
    await typeRows(page, [[0, '2k', '-3 dB'], [1, '12 kHz', '+2.5dB'], [2, '250', '\u22124'], [3, '4k']]);
    assert.ok(await page.locator('.eq-freq').nth(3).evaluate((e) => e === document.activeElement));
    await page.click('#saveCustomHeadphoneBtn');
    const posted = JSON.parse(postText(await relay.waitForPost(isTagged(9), { from })));
    await dialogHidden(page, 'customHeadphoneModal');
    await page.waitForFunction(() => document.getElementById('headphones').value === 'Custom Typed Rows');
    await settle(session);
    const typed = [[1, 2000, -3, 1], [1, 12000, 2.5, 1], [1, 250, -4, 1], [1, 4000, 0, 1], [1, 1000, 0, 1]];
    assert.deepEqual(posted.filters.slice(0, 5).map((x) => [x.type, x.freq, x.gain, x.q]), typed);
    assert.deepEqual(stored().slice(0, 5), typed);
    assert.deepEqual([0, 1, 2, 3].map((b) => Math.round(bandPlays(relay, b)[0])), [2000, 12000, 250, 4000]);
    const heard = await playsAsStored([250, 2000, 12000]);
    assert.ok(heard[0] < -3.5 && heard[1] < -2.5 && heard[2] > 2, `heard ${heard.map((x) => x.toFixed(2))}`);

    // "Edit": "8.000" left with Tab, "3 dbb", and "30k" with the focus at Save: marked and said, nothing sent.
    await page.click('#editCustomHeadphoneBtn');
    await dialogShown(page, 'customHeadphoneModal');
    assert.equal(await page.inputValue('#customProfileName'), 'Typed Rows');
    await typeRows(page, [[4, '8.000', '+6 dB']]);
    await page.locator('.eq-freq').nth(4).press('Tab');
    await typeRows(page, [[5, '500', '3 dbb'], [6, '30k', '-5']]);
    from = relay.posts.length;
    await page.click('#saveCustomHeadphoneBtn');
    await page.waitForSelector('#customUnsentNote:not([hidden])');
    assert.equal(await page.textContent('#customUnsentNote'), ['Not sent as typed:',
      'Row 5 Freq "8.000" may mean 8 or 8000 Hz: 1000 is sent.', 'Row 6 Gain "3 dbb" is no number: 0.0 is sent.',
      'Row 7 Freq "30k" is held to the range 20 to 20000 Hz: 20000 is sent.',
      'Save again to send these values, or change the fields.'].join('\n'));
    assert.deepEqual(await page.$$eval('#customHeadphoneModal .is-invalid', (l) => l.map((e) => e.title)), [
      '"8.000" may mean 8 or 8000 Hz: 1000 is sent', '"3 dbb" is no number: 0.0 is sent',
      '"30k" is held to the range 20 to 20000 Hz: 20000 is sent']);
    await session.screenshot('custom-typed-said');
    await settle(session);
    assert.equal(relay.posts.slice(from).filter(isTagged(9)).length, 0);
    assert.equal(await page.getAttribute('#customHeadphoneModal', 'data-vz-dialog'), 'shown');
    assert.deepEqual(stored().slice(0, 5), typed, 'the file is as it was');

    // Confirmed: the second Save sends and saves what was said, and it plays.
    await page.click('#saveCustomHeadphoneBtn');
    await relay.waitForPost(isTagged(9), { from });
    await dialogHidden(page, 'customHeadphoneModal');
    await settle(session);
    assert.deepEqual(stored().slice(4, 7), [[1, 1000, 6, 1], [1, 500, 0, 1], [1, 20000, -5, 1]]);
    assert.deepEqual([4, 5, 6].map((b) => Math.round(bandPlays(relay, b)[0])), [1000, 500, 20000]);
    const confirmed = await playsAsStored([250, 500, 1000, 2000, 4000]);
    assert.ok(confirmed[2] > 4, `1000 Hz: ${confirmed[2].toFixed(2)} dB`);
    assert.deepEqual(headphoneFiles(folder), ['Custom Typed Rows.headphone']);
    assert.deepEqual(alerts, []);
    assert.deepEqual(relay.errors, []);
  } finally {
    await session.close();
  }
});

test('hostile names change nothing outside the settings folder and show as plain text', async () => {
  const parent = makeTempFolder();
  const folder = path.join(parent, 'settings');
  const cwd = path.join(parent, 'cwd');
  fs.mkdirSync(folder);
  fs.mkdirSync(cwd);
  const outsideBefore = listTree(parent, folder);
  const session = await openSession(shared.browser, { settingsFolder: folder, cwd });
  const { page, relay, alerts } = session;
  const markup = '"quoted" <img src=x onerror="window.__pwned=1"> & <b>bold</b>';
  try {
    await page.click('#headingRoom .accordion-button');
    await page.waitForSelector('#collapseRoom.show');
    const presetNames = ['../escape', 'a/b\\c', '/abs/olute', markup];
    for (const name of presetNames) {
      await page.click('#saveRoomPresetBtn');
      await dialogShown(page, 'saveRoomPresetModal');
      await page.fill('#roomPresetNameInput', name);
      const from = relay.posts.length;
      await page.click('#confirmSaveRoomPresetBtn');
      assert.equal(postText(await relay.waitForPost(isTagged(10), { from })), name);
      await dialogHidden(page, 'saveRoomPresetModal');
      await page.waitForFunction((n) => [...document.querySelectorAll('#roomPresetSelect option')]
        .some((o) => o.textContent === n), name);
    }
    // Listed as typed, as text: each option is one text node.
    const options = await page.$$eval('#roomPresetSelect option', (o) => o.slice(1).map((x) => ({
      text: x.textContent, value: x.value, elements: x.children.length })));
    assert.deepEqual(options.map((o) => o.text).sort(), [...presetNames].sort());
    for (const o of options) {
      assert.equal(o.value, o.text);
      assert.equal(o.elements, 0);
    }
    // Loading one by its hostile name works and stays inside.
    const from = relay.posts.length;
    await page.selectOption('#roomPresetSelect', '../escape');
    await relay.waitForPost(isTagged(11, '../escape'), { from });

    // Custom profiles named "../x" and with markup.
    await page.click('#headingHeadphones .accordion-button');
    await page.waitForSelector('#collapseHeadphones.show');
    for (const name of ['../x', markup]) {
      await addCustomProfile(session, name);
      await page.waitForFunction((n) => document.getElementById('headphones').value === 'Custom ' + n, name);
    }
    await page.click('#headphones');
    await dialogShown(page, 'headphonesModal');
    await page.selectOption('#headphoneBrand', { label: 'Custom' });
    const modelTexts = await page.$$eval('#headphoneModel option', (o) => o.map((x) => x.textContent));
    assert.deepEqual(modelTexts.sort(), ['../x', markup].sort());
    await session.screenshot('hostile-names');
    await settle(session);

    // Nothing ran, nothing was asked of the network, no element was made from a name.
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.equal(await page.locator('img[src="x"]').count(), 0);
    assert.equal(await page.locator('#roomPresetSelect b, #headphoneModel b, #headphoneBrand b').count(), 0);
    assert.deepEqual(alerts, []);
    assert.deepEqual(session.leavingRequests(), []);
    assert.deepEqual(relay.errors, []);
  } finally {
    await session.close();
  }

  // Every file is inside the settings folder; nothing appeared beside it or in the working folder.
  assert.deepEqual(listTree(parent, folder), outsideBefore);
  const inside = listTree(folder);
  assert.equal(inside.filter((p) => p.startsWith('RoomPresets' + path.sep)).length, 4);
  assert.equal(inside.filter((p) => p.endsWith('.headphone')).length, 2);
  for (const p of inside) assert.ok(!p.split(path.sep).includes('..'));
});

// The contrast of the text of `selector` against what lies behind it (colourTools installed in the page).
function textContrast(page, selector) {
  return page.$eval(selector, (el) => {
    const { parse, over, behind, ratio } = window.__vzColour;
    const bg = behind(el);
    return ratio(over(parse(getComputedStyle(el).color), bg), bg);
  });
}

test('dark mode: a copy keeps its brand, no name is refused with a message, an import names what it left out', async () => {
  const folder = makeTempFolder();
  const eleven = path.join(makeTempFolder('vz-autoeq-'), 'Eleven Can ParametricEQ.txt');
  fs.writeFileSync(eleven,
    fs.readFileSync(kFixture, 'utf8').trimEnd() + '\nFilter 11: ON PK Fc 300 Hz Gain 9.0 dB Q 1.00\n');
  const session = await openSession(shared.browser, { settingsFolder: folder, colorScheme: 'dark' });
  const { page, relay, alerts } = session;
  const readable = async (selector) => {
    const r = await textContrast(page, selector);
    assert.ok(r >= 4.5, `${selector}: ${r.toFixed(2)} < 4.5`);
  };
  try {
    await page.evaluate(colourTools);
    assert.equal(await page.getAttribute('html', 'data-bs-theme'), 'dark');
    await readable('#headingHeadphones .section-button');

    // Beyerdynamic's models in natural order; one of them chosen.
    await page.click('#headphones');
    await dialogShown(page, 'headphonesModal');
    await page.selectOption('#headphoneBrand', { label: 'Beyerdynamic' });
    const listed = await page.$$eval('#headphoneModel option', (o) => o.map((x) => x.textContent));
    for (const [before, after] of [['DT 150 250 Ohm', 'DT 240 Pro'], ['DT 240 Pro', 'DT 1770 Pro (velour earpads)'],
      ['DT 770 80 Ohm', 'DT 770 250 Ohm'], ['DT 990', 'DT 1990 Pro MKII'], ['T1 2nd Generation', 'T70']])
      assert.ok(listed.indexOf(before) >= 0 && listed.indexOf(before) < listed.indexOf(after), `${before}, ${after}`);
    await page.selectOption('#headphoneModel', { label: 'DT 770 80 Ohm' });
    await page.click('#headphoneModalOk');
    await dialogHidden(page, 'headphonesModal');
    await settle(session);

    // "Edit" proposes a copy under the brand and model; the name field is dark like the others.
    await page.click('#editCustomHeadphoneBtn');
    await dialogShown(page, 'customHeadphoneModal');
    assert.equal(await page.inputValue('#customProfileName'), 'Beyerdynamic DT 770 80 Ohm Copy');
    const look = await page.evaluate(() => ['customProfileName', 'customPreamp'].map((id) => {
      const cs = getComputedStyle(document.getElementById(id));
      return [cs.backgroundColor, cs.color];
    }));
    assert.deepEqual(look[0], look[1], 'the name field looks like the preamp field');
    await readable('#customProfileName');
    await readable('#customHeadphoneModalLabel');
    await session.screenshot('custom-dark-copy');
    let from = relay.posts.length;
    await page.click('#saveCustomHeadphoneBtn');
    assert.equal(JSON.parse(postText(await relay.waitForPost(isTagged(9), { from }))).model,
      'Beyerdynamic DT 770 80 Ohm Copy');
    await dialogHidden(page, 'customHeadphoneModal');
    await page.waitForFunction(() =>
      document.getElementById('headphones').value === 'Custom Beyerdynamic DT 770 80 Ohm Copy');
    assert.deepEqual(headphoneFiles(folder), ['Custom Beyerdynamic DT 770 80 Ohm Copy.headphone']);

    // No name: refused with a message in the dialog, the field marked, nothing sent.
    await page.click('#addCustomHeadphoneBtn');
    await dialogShown(page, 'customHeadphoneModal');
    from = relay.posts.length;
    await page.click('#saveCustomHeadphoneBtn');
    await page.waitForSelector('#customProfileNameFeedback:not([hidden])');
    assert.equal(await page.textContent('#customProfileNameFeedback'), 'Please enter a profile name.');
    assert.ok(await page.$eval('#customProfileName', (e) => e.classList.contains('is-invalid')));
    await readable('#customProfileNameFeedback');
    await session.screenshot('custom-dark-no-name');
    await settle(session);
    assert.equal(relay.posts.slice(from).filter(isTagged(9)).length, 0);
    assert.equal(await page.getAttribute('#customHeadphoneModal', 'data-vz-dialog'), 'shown');

    // Eleven filters: the eleventh is named before anything is saved; the file names the profile.
    await page.setInputFiles('#importAutoEQFile', eleven);
    await page.waitForSelector('#customImportNote:not([hidden])');
    assert.equal(await page.textContent('#customImportNote'),
      'The profile has ten bands: Filter 11 (Peak, 300 Hz, +9.0 dB, Q 1.0) was left out.');
    assert.equal(await page.inputValue('#customProfileName'), 'Eleven Can');
    assert.ok(!(await page.$eval('#customProfileName', (e) => e.classList.contains('is-invalid'))));
    await readable('#customImportNote');
    await session.screenshot('custom-dark-import');
    await page.click('#customHeadphoneModal .btn-close');
    await dialogHidden(page, 'customHeadphoneModal');
    await settle(session);
    assert.equal(relay.posts.slice(from).filter(isTagged(9)).length, 0);
    assert.deepEqual(alerts, []);
    assert.deepEqual(relay.errors, []);
  } finally {
    await session.close();
  }
});

test('long names: saved while the file name fits, refused in words past it; the star after a save', async () => {
  const folder = makeTempFolder();
  const session = await openSession(shared.browser, { settingsFolder: folder });
  const { page, relay, alerts } = session;
  const star = async () => [await page.getAttribute('#setDefaultHeadphoneBtn', 'title'),
    await page.locator('#setDefaultHeadphoneBtn i.bi-star-fill').count()];
  const storedDefault = () => readJson(path.join(folder, 'preferences.json')).defaultHeadphone;
  try {
    // Sennheiser HD 600 is the default.
    await chooseHeadphone(page, 'Sennheiser', 'HD 600');
    let from = relay.posts.length;
    await page.click('#setDefaultHeadphoneBtn');
    await relay.waitForPost(isTagged(15, 'Sennheiser HD 600'), { from });
    await settle(session);

    // A name of 230 characters: "Custom <name>.headphone" is 247 bytes, within the 255 a file name may have.
    const long = 'Long name ' + 'n'.repeat(220);
    await addCustomProfile(session, long);
    await page.waitForFunction((n) => document.getElementById('headphones').value === n, 'Custom ' + long);
    assert.deepEqual(headphoneFiles(folder), [`Custom ${long}.headphone`]);
    assert.equal(readJson(path.join(folder, `Custom ${long}.headphone`)).model, long);
    assert.equal(await page.inputValue('#customProfileName'), '', 'a saved profile leaves the dialog empty');

    // HD 600 chosen again after the save: the star shows it is the default, and a click would unset it.
    await chooseHeadphone(page, 'Sennheiser', 'HD 600');
    await settle(session);
    assert.deepEqual(await star(), ['Unset as Default', 1]);
    assert.equal(storedDefault(), 'Sennheiser HD 600');

    // A name of 234 characters makes no file name: said in an alert; the dialog keeps the name and the bands.
    const tooLong = 'Long name ' + 'n'.repeat(224);
    await page.click('#addCustomHeadphoneBtn');
    await dialogShown(page, 'customHeadphoneModal');
    await page.fill('#customProfileName', tooLong);
    await page.fill('#eqPointsTableLeft tbody tr:nth-child(2) .eq-gain', '6.5');
    from = relay.posts.length;
    await page.click('#saveCustomHeadphoneBtn');
    await relay.waitForPost(isTagged(9), { from });
    await settle(session);
    assert.equal(alerts.length, 1);
    assert.match(alerts[0], /^The profile "Long name n+" was not saved: its name is too long for a file name/);
    assert.equal(await page.getAttribute('#customHeadphoneModal', 'data-vz-dialog'), 'shown');
    assert.equal(await page.inputValue('#customProfileName'), tooLong);
    assert.equal(await page.inputValue('#eqPointsTableLeft tbody tr:nth-child(2) .eq-gain'), '6.5');
    assert.deepEqual(headphoneFiles(folder), [`Custom ${long}.headphone`]);
    await session.screenshot('custom-name-too-long');
    await page.click('#customHeadphoneModal .btn-close');
    await dialogHidden(page, 'customHeadphoneModal');

    // A profile whose full name has 132 bytes: starring it is refused in words, as the preferences keep 127;
    // the star stays empty and HD 600 stays the default.
    const name132 = 'Lang ' + '\u00fc'.repeat(60); // 5 + 60 x 2 bytes, "Custom " 7 more
    assert.equal(Buffer.byteLength('Custom ' + name132), 132);
    await addCustomProfile(session, name132);
    await page.waitForFunction((n) => document.getElementById('headphones').value === n, 'Custom ' + name132);
    await settle(session);
    from = relay.posts.length;
    await page.click('#setDefaultHeadphoneBtn');
    await relay.waitForPost(isTagged(15, 'Custom ' + name132), { from });
    await settle(session);
    assert.equal(alerts.length, 2);
    assert.equal(alerts[1], `The default was not set: a default headphone's name has at most 127 bytes, and ` +
      `"Custom ${name132}" has 132.`);
    assert.deepEqual(await star(), ['Set as Default', 0]);
    assert.equal(storedDefault(), 'Sennheiser HD 600');

    // A profile saved while an older file holds it: saved (the dialog closes), and an alert names the file
    // played from now on and the older one.
    fs.writeFileSync(path.join(folder, 'Custom Dup old.headphone'), JSON.stringify({ model: 'Dup', preamp: -7 }));
    await addCustomProfile(session, 'Dup');
    await page.waitForFunction((n) => document.getElementById('headphones').value === n, 'Custom Dup');
    await settle(session);
    assert.equal(alerts.length, 3);
    assert.equal(alerts[2], `The profile was saved in "${path.join(folder, 'Custom Dup.headphone')}", which is ` +
      `played from now on; "${path.join(folder, 'Custom Dup old.headphone')}" also holds this profile and is left out.`);
    assert.deepEqual(relay.errors, []);
  } finally {
    await session.close();
  }
});
