// User journeys of the headphone section, the real plug-in behind the page:
// - opening the editor brings the parameter list, headphone list, speaker list, curve and picture, and the page
//   shows each (controls, choosers, the chart's points, the chart's background);
// - choosing a headphone posts exactly one selection message and no parameter echo; the chart and picture change
//   to the new model's, and the plug-in's output changes to "Headphone gain" plus the curve the chart shows; a
//   band the host moves (automation, its own controls) moves the chart with the sound; after a burst of host
//   changes within one idle tick, more than the plug-in's queue to the page holds, a fader shows the last;
// - a state the host restores while the chooser is open (its lists sent again, the headphone list in pieces) leaves
//   the chooser on the user's brand and model; Ok then plays it, the field names it, and the star and Edit act on it;
// - a restored state that names a custom headphone this settings folder lacks plays its bands as saved; the chooser
//   opens on that headphone, and Ok without a change keeps it playing (no selection posted); the star and Edit then
//   act on that name;
// - Ok without a change keeps what plays, headphones and speakers alike: a custom headphone edited since the project
//   was saved, a band the host moved since, a restored speaker this list lacks, a listed speaker with the bands its
//   project kept (no selection posted, the same sound);
// - a default headphone in the preferences that is not here (a typo) is said in an alert when the page opens;
//   the default headphone is set and unset with the star, and comes back after a restart of the plug-in;
// - the colour mode chosen in the about box applies at once, is stored, and comes back after a restart;
// - two instances on one settings folder: a preference changed in one keeps what the other stored, both show
//   what is stored, and the next instance opens on all of it; a default headphone starred in one is starred in
//   the other once its chooser opens, and a preset saved in one is in the other's list once that list opens;
// - value fields read what is typed as meant: "2k" in a field of a band's frequency and "−4" (the minus sign
//   U+2212) in one of its gain are held by the plug-in and played; "−4" in the correction field is held to 0 %,
//   said in the field, and plays no correction; "2k" there is said and changes nothing.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import {
  chartValues, chooseHeadphone, chooserShows, dialogHidden, dialogShown, isTagged, makeTempFolder, openSession,
  postText, readJson, settle, useBrowser,
} from './session.mjs';
import { addBandFaders } from '../harness.mjs';

const shared = useBrowser();

const kProbeHz = [100, 1000, 3000, 7000, 12000];

function lastData(relay, tag) {
  const all = relay.data.filter((d) => d.tag === tag);
  return all.length ? all[all.length - 1].text : undefined;
}

// Runs of one brand, as the brand list shows them.
function brandRuns(models) {
  return models.filter((m, i) => i === 0 || m.brand !== models[i - 1].brand).length;
}

// The gain of parameter 51 ("Headphone gain", -20 to 20 dB, linear) the
// plug-in last sent to the page.
function headphoneGainDb(relay) {
  return -20 + 40 * relay.params[51];
}

test('opening the editor shows the parameters, lists, curve and picture', async () => {
  const folder = makeTempFolder();
  fs.writeFileSync(path.join(folder, 'preferences.json'),
    '{"dark":1,"defaultHeadphone":"Sennheiser HD 600","defaultRoomPreset":""}');
  const session = await openSession(shared.browser, { settingsFolder: folder });
  const { relay, page } = session;
  try {
    // The page announced itself in order, then asked for the presets and said it is ready.
    const first = relay.posts.slice(0, 3).map((m) => (m.msg === 'SAMFUI' ? m.msgTag : m.msg));
    assert.deepEqual(first, ['JSREADY', 13, 16]);

    // Parameters: the controls show the plug-in's values.
    assert.ok(relay.data.some((d) => d.tag === -1 && JSON.parse(d.text).params.length === 59));
    assert.equal(await page.inputValue('#fader-correction-val'), '100');
    assert.equal(await page.isChecked('#headphone-correction-on-off'), true);
    assert.equal(await page.isChecked('#room-simulation-on-off'), true);

    // Headphone and speaker lists: one brand option per run after "None", the selections in the fields.
    const headphones = await page.evaluate(() => document.headphones);
    assert.equal(headphones.models.length, 333);
    assert.equal(await page.locator('#headphoneBrand option').count(), 1 + brandRuns(headphones.models));
    assert.equal(await page.inputValue('#headphones'), 'Sennheiser HD 600');
    const speakers = JSON.parse(lastData(relay, 7));
    assert.equal(await page.locator('#speakerBrand option').count(), 1 + brandRuns(speakers.models));
    // No speaker chosen yet: the plug-in names none, the field reads "None Flat".
    assert.equal(speakers.selected, '');
    assert.equal(await page.inputValue('#speakers'), 'None Flat');

    // Curve: the chart holds the plug-in's last curve point for point.
    const curve = JSON.parse(lastData(relay, 3));
    assert.equal(curve.length, 1998);
    assert.deepEqual(await chartValues(page), curve);
    assert.ok(curve.some((v) => Math.abs(v) > 1), 'the default headphone bends the curve');

    // Picture: the default headphone's picture behind the chart.
    const picture = lastData(relay, 4);
    assert.match(picture, /^data:image\/png;base64,/);
    const background = await page.evaluate(() => getComputedStyle(document.getElementById('chart-container')).backgroundImage);
    assert.ok(background.includes(picture.slice(0, 200)), 'the chart shows the picture');

    await session.screenshot('opened');
    assert.deepEqual(relay.errors, []);
    assert.deepEqual(session.leavingRequests(), []);
  } finally {
    await session.close();
  }
});

test('choosing a headphone: one selection message, new curve and picture, new sound', async () => {
  const session = await openSession(shared.browser, {});
  const { relay, page } = session;
  try {
    // The room off, so the probe hears the headphone correction alone.
    await page.click('#room-simulation-on-off');
    await relay.waitForPost((m) => m.msg === 'SPVFUI' && m.paramIdx === 52 && m.value === 0);
    await settle(session);
    const flat = await relay.probe(kProbeHz);
    for (const g of flat) assert.ok(Math.abs(g) < 0.05, 'no headphone: flat, got ' + g);

    const postsBefore = relay.posts.length;
    const dataFrom = relay.data.length;
    await chooseHeadphone(page, 'Sennheiser', 'HD 600');
    await relay.waitForData(3, () => true, { from: dataFrom });
    await settle(session);

    const posted = relay.posts.slice(postsBefore);
    const selections = posted.filter(isTagged(103));
    assert.equal(selections.length, 1);
    const index = Number(postText(selections[0]));
    const models = await page.evaluate(() => document.headphones.models.map((m) => m.brand + ' ' + m.model));
    assert.equal(models[index], 'Sennheiser HD 600');
    assert.deepEqual(posted.filter((m) => m.msg === 'SPVFUI'), [], 'no value echoes back to the plug-in');
    assert.equal(await page.inputValue('#headphones'), 'Sennheiser HD 600');

    const curve = await chartValues(page);
    assert.deepEqual(curve, JSON.parse(lastData(relay, 3)));
    assert.ok(curve.some((v) => Math.abs(v) > 1));
    const picture = lastData(relay, 4);
    const image = await page.evaluate((i) => document.headphones.models[i].image, index);
    assert.equal(picture, image);
    const background = await page.evaluate(() => getComputedStyle(document.getElementById('chart-container')).backgroundImage);
    assert.ok(background.includes(image.slice(0, 200)));

    // What the user hears is the gain plus the curve the chart shows.
    const heard = await relay.probe(kProbeHz);
    const gain = headphoneGainDb(relay);
    kProbeHz.forEach((hz, k) => {
      const shown = curve[(hz - 20) / 10];
      assert.ok(Math.abs(heard[k] - (gain + shown)) < 0.1, `${hz} Hz: heard ${heard[k]}, shown ${gain} + ${shown}`);
    });
    assert.ok(heard.some((g, k) => Math.abs(g - flat[k]) > 1), 'the output changed');
    await session.screenshot('headphone-chosen');

    // The host sets "Eq Gain 0" (parameter 3, -20..20 dB) to +16 dB: by the next idle tick the chart shows
    // what plays, at the low end where that band works.
    relay.hostParam(3, (16 + 20) / 40);
    await settle(session);
    const lowHz = [50, 100, 200];
    const moved = await chartValues(page);
    const heardLow = await relay.probe(lowHz);
    lowHz.forEach((hz, k) => {
      const shown = moved[(hz - 20) / 10];
      assert.ok(Math.abs(heardLow[k] - (gain + shown)) < 0.1, `${hz} Hz after the host's band change: heard ` +
        `${heardLow[k].toFixed(2)}, shown ${gain.toFixed(2)} + ${shown.toFixed(2)}`);
    });
    assert.ok(Math.abs(moved[3] - curve[3]) > 3, 'the chart moved at 50 Hz');

    // A burst of host changes within one tick, more than the plug-in's queue to the page holds: the fader
    // shows where the host left "Headphone correction amount" (57, 0..100 %).
    relay.hostParam(57, ...Array(520).fill(0.11), 0.42);
    await settle(session);
    assert.equal(await page.inputValue('#fader-correction-val'), '42');
    assert.deepEqual(relay.errors, []);
  } finally {
    await session.close();
  }
});

test('a state restored while the chooser is open: Ok plays the pick, and the field names it', async () => {
  const session = await openSession(shared.browser, {});
  const { relay, page } = session;
  // Dialogs open and close without their fades (four rounds; nothing here depends on the fade).
  await page.emulateMedia({ reducedMotion: 'reduce' });
  try {
    // The host's saved state plays the AKG K701.
    await chooseHeadphone(page, 'AKG', 'K701');
    await settle(session);
    const state = await relay.saveState();

    await page.click('#headphones');
    await dialogShown(page, 'headphonesModal');
    await page.selectOption('#headphoneBrand', { label: 'Sennheiser' });
    await page.selectOption('#headphoneModel', { label: 'HD 600' });
    // The host compares with its saved state before Ok: the plug-in sends its lists again.
    const restoredFrom = relay.data.length;
    relay.restoreState(state);
    await settle(session);
    const restored = relay.data.slice(restoredFrom);
    assert.ok(restored.some((d) => d.tag === 8) && restored.some((d) => d.tag === 2 && d.text === 'DONE'),
      'the headphone list came again, in pieces');
    assert.deepEqual(await chooserShows(page), ['Sennheiser', 'HD 600']);
    assert.equal(await page.inputValue('#headphones'), 'AKG K701', 'the field names what plays');
    await session.screenshot('chooser-over-restore');

    const postsFrom = relay.posts.length;
    const dataFrom = relay.data.length;
    await page.click('#headphoneModalOk');
    await dialogHidden(page, 'headphonesModal');
    await relay.waitForData(4, () => true, { from: dataFrom });
    await settle(session);
    assert.equal(await page.inputValue('#headphones'), 'Sennheiser HD 600');
    const selections = relay.posts.slice(postsFrom).filter(isTagged(103));
    assert.equal(selections.length, 1);
    const model = await page.evaluate((i) => document.headphones.models[i], Number(postText(selections[0])));
    assert.equal(`${model.brand} ${model.model}`, 'Sennheiser HD 600');
    assert.equal(lastData(relay, 4), model.image, 'the plug-in shows the picture of the headphone it plays');

    // The star sets that headphone as the default; the plug-in's answer names it as the one it plays.
    const starFrom = relay.posts.length;
    await page.click('#setDefaultHeadphoneBtn');
    await relay.waitForPost(isTagged(15, 'Sennheiser HD 600'), { from: starFrom });
    await settle(session);
    assert.equal(await page.evaluate(() => document.headphones.selected), 'Sennheiser HD 600');
    assert.equal(await page.getAttribute('#setDefaultHeadphoneBtn', 'title'), 'Unset as Default');
    // Edit proposes a copy of it.
    await page.click('#editCustomHeadphoneBtn');
    await dialogShown(page, 'customHeadphoneModal');
    assert.equal(await page.inputValue('#customProfileName'), 'Sennheiser HD 600 Copy');
    assert.deepEqual(session.alerts, []);
    assert.deepEqual(relay.errors, []);
  } finally {
    await session.close();
  }
});

// A state chunk (base64, as the host keeps it) with its document changed by `edit`.
function editedState(state, edit) {
  const bytes = Buffer.from(state, 'base64');
  const doc = JSON.parse(bytes.subarray(4, 4 + bytes.readInt32LE(0)).toString('utf8'));
  edit(doc);
  const text = Buffer.from(JSON.stringify(doc), 'utf8');
  const count = Buffer.alloc(4);
  count.writeInt32LE(text.length);
  return Buffer.concat([count, text]).toString('base64');
}

test('a restored state naming a custom headphone missing here: Ok without a change keeps its correction', async () => {
  const session = await openSession(shared.browser, {});
  const { relay, page } = session;
  // The dialog opens and closes without its fade (nothing here depends on it).
  await page.emulateMedia({ reducedMotion: 'reduce' });
  const hz = [100, 1000, 7000];
  try {
    // Saved on another computer: "Custom Elsewhere Peak", a bell of +12 dB at 1 kHz in band 0, the room off.
    const values = { 'Eq On/Off 0': 1, 'Eq Shape 0': 4, 'Eq Freq 0': 1000, 'Eq Gain 0': 12, 'Eq Q 0': 1,
      'Headphone gain': 0, 'Enable room simulation': 0 };
    const state = editedState(await relay.saveState(), (doc) => {
      doc.headphones = 'Custom Elsewhere Peak';
      doc.headphonesImg = '';
      for (const p of doc.params) if (p.name in values) p.value = values[p.name];
    });
    relay.restoreState(state);
    await settle(session);
    assert.equal(await page.inputValue('#headphones'), 'Custom Elsewhere Peak');
    const restored = await relay.probe(hz);
    assert.ok(Math.abs(restored[1] - 12) < 0.2 && Math.abs(restored[0]) < 1, 'the bell plays: ' + restored);
    // The 50 band parameters, "Enable headphone correction" and "Headphone gain", as the page last heard them.
    const bands = () => Array.from({ length: 52 }, (_, i) => relay.params[i]);
    const restoredBands = bands();

    // The chooser opens on it; Ok alone posts no selection, and the bell still plays.
    await page.click('#headphones');
    await dialogShown(page, 'headphonesModal');
    assert.deepEqual(await chooserShows(page), ['Custom', 'Elsewhere Peak']);
    await session.screenshot('chooser-on-missing-headphone');
    const postsFrom = relay.posts.length;
    await page.click('#headphoneModalOk');
    await dialogHidden(page, 'headphonesModal');
    await settle(session);
    assert.deepEqual(relay.posts.slice(postsFrom).filter(isTagged(103)), []);
    assert.equal(await page.inputValue('#headphones'), 'Custom Elsewhere Peak');
    assert.deepEqual(bands(), restoredBands);
    (await relay.probe(hz)).forEach((g, k) => {
      assert.ok(Math.abs(g - restored[k]) < 0.05, `${hz[k]} Hz: ${g} dB after Ok, ${restored[k]} dB before`);
    });

    // The star and Edit act on the headphone the field names, as before the chooser opened: this folder has no
    // profile of that name to make the default or to edit.
    const starFrom = relay.posts.length;
    await page.click('#setDefaultHeadphoneBtn');
    await relay.waitForPost(isTagged(15, 'Custom Elsewhere Peak'), { from: starFrom });
    await settle(session);
    assert.equal(await page.getAttribute('#setDefaultHeadphoneBtn', 'title'), 'Set as Default');
    await page.click('#editCustomHeadphoneBtn');
    assert.deepEqual(session.alerts, ['The default was not set: there is no headphone "Custom Elsewhere Peak".',
      'Could not find data for: Custom Elsewhere Peak']);
    assert.deepEqual(relay.errors, []);
  } finally {
    await session.close();
  }
});

test('Ok without a change keeps what plays: a profile edited since, a band the host moved, a speaker', async () => {
  const folder = makeTempFolder();
  // "Custom Mine" as this folder holds it now: a bell of -8 dB at 1 kHz. The project was saved when it was +8 dB.
  fs.writeFileSync(path.join(folder, 'Mine.headphone'), JSON.stringify({ model: 'Mine', preamp: 0,
    filters: [{ enabled: true, type: 1, freq: 1000, gain: -8, q: 1 }] }));
  const session = await openSession(shared.browser, { settingsFolder: folder });
  const { relay, page } = session;
  // Dialogs open and close without their fades (nothing here depends on them).
  await page.emulateMedia({ reducedMotion: 'reduce' });
  const hz = [100, 1000, 5000];
  const bell = { 'Eq On/Off 0': 1, 'Eq Shape 0': 4, 'Eq Freq 0': 1000, 'Eq Q 0': 1, 'Headphone gain': 0 };
  const speakerBands = (gainDb) => [{ enabled: true, freq: 1000, gain: gainDb, q: 1, type: 1 },
    ...Array.from({ length: 11 }, () => ({ enabled: false, freq: 1000, gain: 0, q: 0.7, type: 1 }))];
  const choosers = {
    headphone: { field: '#headphones', dialog: 'headphonesModal', ok: '#headphoneModalOk', tag: 103 },
    speaker: { field: '#speakers', dialog: 'speakersModal', ok: '#speakerModalOk', tag: 105 },
  };
  // What comes to play (a state the host restores, or a host change), the chooser and what it opens on, and the
  // level at 1 kHz where the case pins it (the room off).
  const cases = [
    { name: 'a custom headphone edited since the project was saved', chooser: 'headphone', shows: ['Custom', 'Mine'],
      state: { headphones: 'Custom Mine', params: { ...bell, 'Eq Gain 0': 8, 'Enable room simulation': 0 } },
      at1kHz: 8 },
    { name: 'a band the host moved since', chooser: 'headphone', shows: ['Custom', 'Mine'],
      host: [3, (16 + 20) / 40], at1kHz: 16 },
    { name: 'a speaker this list lacks (a newer list elsewhere)', chooser: 'speaker', shows: ['Genelec', '8361A'],
      shot: 'chooser-on-missing-speaker',
      state: { headphones: 'None Flat', speakers: 'Genelec 8361A', speakersEQ: speakerBands(12),
        params: { 'Enable headphone correction': 0, 'Enable room simulation': 1, 'Room simulation type': 0 } } },
    { name: 'a listed speaker with the bands its project kept', chooser: 'speaker', shows: ['Yamaha', 'NS10'],
      state: { headphones: 'None Flat', speakers: 'Yamaha NS10', speakersEQ: speakerBands(-10),
        params: { 'Enable headphone correction': 0, 'Enable room simulation': 1, 'Room simulation type': 0 } } },
  ];
  try {
    for (const c of cases) {
      const chooser = choosers[c.chooser];
      if (c.state) {
        const { params, ...named } = c.state;
        relay.restoreState(editedState(await relay.saveState(), (doc) => {
          Object.assign(doc, { headphonesImg: '' }, named);
          for (const p of doc.params) if (p.name in params) p.value = params[p.name];
        }));
      } else {
        relay.hostParam(...c.host);
      }
      await settle(session);
      assert.equal(await page.inputValue(chooser.field), c.shows.join(' '), c.name);
      const playing = await relay.probe(hz);
      if (c.at1kHz !== undefined) assert.ok(Math.abs(playing[1] - c.at1kHz) < 0.3, `${c.name}: ${playing}`);

      if (c.chooser === 'speaker' && !(await page.isVisible(chooser.field))) {
        await page.click('#headingRoom .accordion-button');
        await page.waitForSelector('#collapseRoom.show');
      }
      await page.click(chooser.field);
      await dialogShown(page, chooser.dialog);
      assert.deepEqual(await chooserShows(page, c.chooser), c.shows, c.name);
      if (c.shot) await session.screenshot(c.shot);
      const postsFrom = relay.posts.length;
      await page.click(chooser.ok);
      await dialogHidden(page, chooser.dialog);
      await settle(session);
      assert.deepEqual(relay.posts.slice(postsFrom).filter(isTagged(chooser.tag)), [], c.name);
      assert.equal(await page.inputValue(chooser.field), c.shows.join(' '), c.name);
      (await relay.probe(hz)).forEach((g, k) => {
        assert.ok(Math.abs(g - playing[k]) < 0.05, `${c.name}, ${hz[k]} Hz: ${g} dB after Ok, ${playing[k]} dB before`);
      });
    }
    assert.deepEqual(relay.errors, []);
  } finally {
    await session.close();
  }
});

test('default headphone: one not here is said, set, kept over a restart, unset', async () => {
  const folder = makeTempFolder();
  fs.writeFileSync(path.join(folder, 'preferences.json'),
    '{"dark":0,"defaultHeadphone":"Sennheiser HD 6OO","defaultRoomPreset":""}');
  let session = await openSession(shared.browser, { settingsFolder: folder });
  try {
    // The plug-in started with no headphone: the page says why, once.
    await settle(session);
    assert.deepEqual(session.alerts, ['The default headphone "Sennheiser HD 6OO" could not be chosen: there is no ' +
      'headphone of this name.']);
    assert.equal(await session.page.inputValue('#headphones'), 'None Flat');
    await chooseHeadphone(session.page, 'Sennheiser', 'HD 600');
    await settle(session);
    const from = session.relay.posts.length;
    await session.page.click('#setDefaultHeadphoneBtn');
    await session.relay.waitForPost(isTagged(15, 'Sennheiser HD 600'), { from });
    await settle(session);
    assert.equal(await session.page.getAttribute('#setDefaultHeadphoneBtn', 'title'), 'Unset as Default');
    assert.ok(await session.page.locator('#setDefaultHeadphoneBtn i.bi-star-fill').count());
    assert.equal(readJson(path.join(folder, 'preferences.json')).defaultHeadphone, 'Sennheiser HD 600');
  } finally {
    await session.close();
  }

  session = await openSession(shared.browser, { settingsFolder: folder });
  try {
    const { page, relay } = session;
    assert.equal(await page.inputValue('#headphones'), 'Sennheiser HD 600');
    await settle(session);
    assert.deepEqual(session.alerts, []);
    assert.equal(await page.getAttribute('#setDefaultHeadphoneBtn', 'title'), 'Unset as Default');
    const from = relay.posts.length;
    await page.click('#setDefaultHeadphoneBtn');
    await relay.waitForPost(isTagged(15, ''), { from });
    await settle(session);
    assert.equal(await page.getAttribute('#setDefaultHeadphoneBtn', 'title'), 'Set as Default');
    assert.ok(await page.locator('#setDefaultHeadphoneBtn i.bi-star').count());
    assert.equal(readJson(path.join(folder, 'preferences.json')).defaultHeadphone, '');
  } finally {
    await session.close();
  }
});

test('colour modes: chosen in the about box, applied, stored, restored', async () => {
  const folder = makeTempFolder();
  let session = await openSession(shared.browser, { settingsFolder: folder, colorScheme: 'light' });
  const theme = (page) => page.getAttribute('html', 'data-bs-theme');
  try {
    const { page, relay } = session;
    assert.equal(await theme(page), 'light', 'mode 0 follows the light system scheme');
    await page.click('footer .product-logo');
    await dialogShown(page, 'aboutModal');
    for (const [mode, expected] of [['2', 'dark'], ['1', 'light'], ['2', 'dark']]) {
      const from = relay.posts.length;
      await page.selectOption('#dark', mode);
      const posted = await relay.waitForPost(isTagged(999), { from });
      assert.deepEqual(JSON.parse(postText(posted)), { dark: mode });
      assert.equal(await theme(page), expected);
      await settle(session);
      assert.equal(readJson(path.join(folder, 'preferences.json')).dark, Number(mode));
    }
  } finally {
    await session.close();
  }
  session = await openSession(shared.browser, { settingsFolder: folder, colorScheme: 'light' });
  try {
    assert.equal(await theme(session.page), 'dark');
  } finally {
    await session.close();
  }
});

test('two instances on one folder: each change of a preference keeps what the other stored', async () => {
  const folder = makeTempFolder();
  const prefsFile = path.join(folder, 'preferences.json');
  // Both open before either changes anything: each read the preferences once, as they were.
  const a = await openSession(shared.browser, { settingsFolder: folder });
  let b;
  try {
    b = await openSession(shared.browser, { settingsFolder: folder });
    // B plays the headphone A is about to star, its star an outline.
    await chooseHeadphone(b.page, 'Sennheiser', 'HD 600');
    await settle(b);
    assert.equal(await b.page.getAttribute('#setDefaultHeadphoneBtn', 'title'), 'Set as Default');

    // In A: Sennheiser HD 600 starred, and a room preset "A room" saved and starred.
    await chooseHeadphone(a.page, 'Sennheiser', 'HD 600');
    await settle(a);
    let from = a.relay.posts.length;
    await a.page.click('#setDefaultHeadphoneBtn');
    await a.relay.waitForPost(isTagged(15, 'Sennheiser HD 600'), { from });
    await a.page.click('#headingRoom .accordion-button');
    await a.page.waitForSelector('#collapseRoom.show');
    await a.page.click('#saveRoomPresetBtn');
    await dialogShown(a.page, 'saveRoomPresetModal');
    await a.page.fill('#roomPresetNameInput', 'A room');
    await a.page.click('#confirmSaveRoomPresetBtn');
    await a.page.waitForFunction(() => document.getElementById('roomPresetSelect').value === 'A room');
    await a.page.click('#setDefaultRoomPresetBtn');
    await a.page.waitForFunction(() => document.getElementById('setDefaultRoomPresetBtn').title === 'Unset as Default');
    await settle(a);
    assert.equal(fs.readFileSync(prefsFile, 'utf8'),
      '{"dark":0,"defaultHeadphone":"Sennheiser HD 600","defaultRoomPreset":"A room"}');

    // B's headphone chooser opening reads the preferences again: its star fills. B's preset list opening lists
    // the folder again: "A room" is there, and selecting it shows the filled room star.
    await b.page.click('#headphones');
    await dialogShown(b.page, 'headphonesModal');
    await b.page.waitForFunction(() => document.getElementById('setDefaultHeadphoneBtn').title === 'Unset as Default');
    await b.page.keyboard.press('Escape');
    await dialogHidden(b.page, 'headphonesModal');
    await b.page.click('#headingRoom .accordion-button');
    await b.page.waitForSelector('#collapseRoom.show');
    await b.page.click('#roomPresetSelect');
    await b.page.waitForFunction(() => [...document.querySelectorAll('#roomPresetSelect option')]
      .some((o) => o.value === 'A room'));
    await b.page.keyboard.press('Escape');
    await b.page.selectOption('#roomPresetSelect', 'A room');
    await b.page.waitForFunction(() => document.getElementById('setDefaultRoomPresetBtn').title === 'Unset as Default');

    // In B: UI Mode Light. Only the mode changes in the file.
    await b.page.click('footer .product-logo');
    await dialogShown(b.page, 'aboutModal');
    from = b.relay.posts.length;
    await b.page.selectOption('#dark', '1');
    await b.relay.waitForPost(isTagged(999), { from });
    await settle(b);
    assert.equal(fs.readFileSync(prefsFile, 'utf8'),
      '{"dark":1,"defaultHeadphone":"Sennheiser HD 600","defaultRoomPreset":"A room"}');
    // B now holds what is stored, and its page shows A's defaults.
    await b.page.waitForFunction(() => window.headphoneDefault === 'Sennheiser HD 600' &&
      window.roomDefaultPreset === 'A room');
    assert.deepEqual(a.alerts, []);
    assert.deepEqual(b.alerts, []);
    assert.deepEqual(a.relay.errors, []);
    assert.deepEqual(b.relay.errors, []);
  } finally {
    await b?.close();
    await a.close();
  }

  // The next instance opens on all three (a dark system scheme: the light page is the stored mode's).
  const c = await openSession(shared.browser, { settingsFolder: folder, colorScheme: 'dark' });
  try {
    assert.equal(await c.page.inputValue('#headphones'), 'Sennheiser HD 600');
    assert.equal(await c.page.getAttribute('#setDefaultHeadphoneBtn', 'title'), 'Unset as Default');
    assert.equal(await c.page.getAttribute('html', 'data-bs-theme'), 'light');
    await c.page.waitForFunction(() => document.getElementById('roomPresetSelect').value === 'A room');
  } finally {
    await c.close();
  }
});

// The values the plug-in holds for the parameters `names`, from the state the host saves.
async function paramsHeld(relay, names) {
  const bytes = Buffer.from(await relay.saveState(), 'base64');
  const doc = JSON.parse(bytes.subarray(4, 4 + bytes.readInt32LE(0)).toString('utf8'));
  return names.map((name) => doc.params.find((p) => p.name === name).value);
}

test('value fields: "2k" and "−4" in a band\'s fields play as meant; "−4" as the correction is held to 0 % and said',
  async () => {
    const session = await openSession(shared.browser, {});
    const { relay, page } = session;
    const hz = [500, 2000, 8000];
    const field = async (id) => page.evaluate((i) => {
      const f = document.getElementById(i);
      return [f.value, f.classList.contains('is-invalid') ? f.title : null];
    }, id);
    try {
      // Band 0 alone plays (the room off): a bell, 1000 Hz, 0 dB, Q 1, as the plug-in starts.
      await page.click('#room-simulation-on-off');
      relay.hostParam(0, 1);
      await settle(session);
      const flat = await relay.probe(hz);
      // The page shows no field of a band's own: faders and fields of its classes for band 0's frequency and gain.
      await addBandFaders(page, [['band-freq', 'Eq Freq 0'], ['band-gain', 'Eq Gain 0']]);
      for (const [id, typed] of [['band-freq-val', '2k'], ['band-gain-val', '\u22124']]) {
        await page.fill(`#${id}`, typed);
        await page.press(`#${id}`, 'Enter');
      }
      await settle(session);
      assert.deepEqual(await paramsHeld(relay, ['Eq Freq 0', 'Eq Gain 0']), [2000, -4]);
      const bell = await relay.probe(hz);
      assert.ok(Math.abs(bell[1] - flat[1] + 4) < 0.1, `-4 dB at 2 kHz: ${bell} against ${flat}`);
      assert.ok(Math.abs(bell[0] - flat[0]) < 1 && Math.abs(bell[2] - flat[2]) < 1, `the bell is at 2 kHz: ${bell}`);

      // "−4" in the correction field: held to 0 %, posted, said in the field; no correction plays.
      await page.fill('#fader-correction-val', '\u22124');
      await page.press('#fader-correction-val', 'Enter');
      await settle(session);
      assert.deepEqual(await paramsHeld(relay, ['Headphone correction amount']), [0]);
      assert.deepEqual(await field('fader-correction-val'),
        ['0', '"\u22124" is held to the range 0 to 100 %: 0 is sent']);
      const uncorrected = await relay.probe(hz);
      uncorrected.forEach((g, k) => assert.ok(Math.abs(g - flat[k]) < 0.05, `${hz[k]} Hz: ${g} against ${flat[k]}`));
      // "2k" there is no number: said, nothing posted.
      const from = relay.posts.length;
      await page.fill('#fader-correction-val', '2k');
      await page.press('#fader-correction-val', 'Enter');
      await settle(session);
      assert.deepEqual(relay.posts.slice(from).filter((m) => m.msg === 'SPVFUI'), []);
      assert.deepEqual(await field('fader-correction-val'), ['0', '"2k" is no number: the value stays 0']);
      assert.deepEqual(relay.errors, []);
    } finally {
      await session.close();
    }
  });
