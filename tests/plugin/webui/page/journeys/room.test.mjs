// User journeys of the room section, the real plug-in behind the page:
// - room presets are saved through the dialog (a blank name is refused in the page), listed (the list comes back
//   from the plug-in's folder scan through its idle tick), loaded (the controls take the preset's values) and
//   starred as the default (star and preferences follow the plug-in's answer); starring with nothing selected
//   only tells the user; a name longer than a preset may have (127 bytes) is refused in an alert, the dialog
//   keeping the name;
// - the room plan places the speakers and the listener from the plug-in's geometry, follows a room size chosen
//   in the page, and matches the worked example (400 x 500 cm room in a 600 x 400 pixel area);
// - the plan shows where the plug-in plays the speakers and the listener whatever moved them: the host (as
//   automation does), a state the host restores, a room preset loaded in the page; with no speaker chosen the
//   Speakers field reads "None Flat";
// - a preset that cannot be loaded (its file cut short, or deleted; a default preset deleted before the start)
//   is said in an alert, and the list and the plan show the preset in force;
// - a preset's speaker named in another letter case is that speaker; one that is not here (a typo) keeps the
//   speaker shown and playing, its other settings load, and an alert names both;
// - a preset name typed with ".json" is saved as typed, beside the preset without it;
// - a project the host restores on a new instance (editor open, or closed and opened after) names no preset: the
//   instance started on its default preset, starred, and the project plays another room; the list then reads
//   "Select Preset" with the star not filled while the fields show the project's room, and the default preset
//   chosen from the list with the keyboard loads and plays as the instance started;
// - "None Flat" plays what no speaker played at the start, whichever speaker played before it: chosen in the
//   speaker dialog, loaded from a room preset, in a state the host restores.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import {
  chooseSpeaker, dialogHidden, dialogShown, isTagged, makeTempFolder, openSession, postText, readJson, settle,
  useBrowser,
} from './session.mjs';

const shared = useBrowser();

async function openRoomSection(page) {
  await page.click('#headingRoom .accordion-button');
  await page.waitForSelector('#collapseRoom.show');
  await page.waitForFunction(() => !document.querySelector('#collapseRoom.collapsing'));
}

async function savePreset(session, name) {
  const { page, relay } = session;
  await page.click('#saveRoomPresetBtn');
  await dialogShown(page, 'saveRoomPresetModal');
  await page.fill('#roomPresetNameInput', name);
  const from = relay.posts.length;
  await page.click('#confirmSaveRoomPresetBtn');
  return relay.waitForPost(isTagged(10), { from });
}

function selectedPreset(page) {
  return page.$eval('#roomPresetSelect', (s) => s.value);
}

function presetNames(page) {
  return page.$$eval('#roomPresetSelect option', (options) => options.slice(1).map((o) => o.textContent));
}

test('room presets: save, list, load and star', async () => {
  const folder = makeTempFolder();
  const session = await openSession(shared.browser, { settingsFolder: folder });
  const { page, relay, alerts } = session;
  try {
    await openRoomSection(page);

    // Nothing selected: the star only tells the user.
    let from = relay.posts.length;
    await page.click('#setDefaultRoomPresetBtn');
    assert.deepEqual(alerts, ['Please select a preset first.']);
    assert.equal(relay.posts.slice(from).filter(isTagged(14)).length, 0);

    // A blank name is refused in the page.
    await page.click('#saveRoomPresetBtn');
    await dialogShown(page, 'saveRoomPresetModal');
    await page.fill('#roomPresetNameInput', '   ');
    from = relay.posts.length;
    await page.click('#confirmSaveRoomPresetBtn');
    assert.ok(await page.$eval('#roomPresetNameInput', (e) => e.classList.contains('is-invalid')));
    await page.type('#roomPresetNameInput', 'x');
    assert.ok(!(await page.$eval('#roomPresetNameInput', (e) => e.classList.contains('is-invalid'))));
    await page.click('#saveRoomPresetModal .btn-close');
    await dialogHidden(page, 'saveRoomPresetModal');
    assert.equal(relay.posts.slice(from).filter(isTagged(10)).length, 0);

    // Save "Studio A" at 100 % ambience; it is listed and selected once the scan is back.
    await savePreset(session, 'Studio A');
    await page.waitForFunction(() => document.getElementById('roomPresetSelect').value === 'Studio A');
    assert.ok(fs.existsSync(path.join(folder, 'RoomPresets', 'Studio A.json')));
    const ambienceA = await page.inputValue('#fader-ambience-val');

    // Another ambience, saved as "Studio B".
    from = relay.posts.length;
    await page.fill('#fader-ambience-val', '40');
    await page.press('#fader-ambience-val', 'Enter');
    await relay.waitForPost((m) => m.msg === 'SPVFUI' && m.paramIdx === 54, { from });
    await savePreset(session, 'Studio B');
    await page.waitForFunction(() => document.getElementById('roomPresetSelect').value === 'Studio B');
    assert.deepEqual((await presetNames(page)).sort(), ['Studio A', 'Studio B']);
    assert.equal(readJson(path.join(folder, 'RoomPresets', 'Studio B.json')).ambience, 40);

    // Load "Studio A": the plug-in applies it and the fader shows its ambience again.
    from = relay.posts.length;
    await page.selectOption('#roomPresetSelect', 'Studio A');
    assert.equal(postText(await relay.waitForPost(isTagged(11), { from })), 'Studio A');
    await page.waitForFunction((v) => document.getElementById('fader-ambience-val').value === v, ambienceA);
    assert.notEqual(ambienceA, '40');

    // Star it: the plug-in stores it and its new list fills the star.
    from = relay.posts.length;
    await page.click('#setDefaultRoomPresetBtn');
    assert.equal(postText(await relay.waitForPost(isTagged(14), { from })), 'Studio A');
    await page.waitForFunction(() => document.getElementById('setDefaultRoomPresetBtn').title === 'Unset as Default');
    assert.ok(await page.locator('#setDefaultRoomPresetBtn i.bi-star-fill').count());
    assert.equal(readJson(path.join(folder, 'preferences.json')).defaultRoomPreset, 'Studio A');
    // Another preset selected: an outline star.
    await page.selectOption('#roomPresetSelect', 'Studio B');
    await settle(session);
    assert.equal(await page.getAttribute('#setDefaultRoomPresetBtn', 'title'), 'Set as Default');
    // Back on the default, the star unsets it.
    await page.selectOption('#roomPresetSelect', 'Studio A');
    await settle(session);
    from = relay.posts.length;
    await page.click('#setDefaultRoomPresetBtn');
    assert.equal(postText(await relay.waitForPost(isTagged(14), { from })), '');
    await page.waitForFunction(() => document.getElementById('setDefaultRoomPresetBtn').title === 'Set as Default');
    assert.equal(readJson(path.join(folder, 'preferences.json')).defaultRoomPreset, '');
    assert.equal(await selectedPreset(page), 'Studio A');

    // 43 Chinese characters are 129 bytes, past the 127 a preset name may have: said in an alert, the dialog
    // stays open with the name, nothing is written and "Studio A" stays chosen.
    const chinese = '\u623f'.repeat(43);
    await savePreset(session, chinese);
    await settle(session);
    assert.deepEqual(alerts, ['Please select a preset first.',
      `The preset was not saved: a preset name has at most 127 bytes, and "${chinese}" has 129.`]);
    assert.equal(await page.getAttribute('#saveRoomPresetModal', 'data-vz-dialog'), 'shown');
    assert.equal(await page.inputValue('#roomPresetNameInput'), chinese);
    assert.deepEqual(fs.readdirSync(path.join(folder, 'RoomPresets')).sort(), ['Studio A.json', 'Studio B.json']);
    assert.equal(await selectedPreset(page), 'Studio A');
    await page.click('#saveRoomPresetModal .btn-close');
    await dialogHidden(page, 'saveRoomPresetModal');

    // A name typed with ".json" is kept as typed: a preset of its own beside "Studio A", which stays as it was.
    const studioA = fs.readFileSync(path.join(folder, 'RoomPresets', 'Studio A.json'), 'utf8');
    await savePreset(session, 'Studio A.json');
    await page.waitForFunction(() => document.getElementById('roomPresetSelect').value === 'Studio A.json');
    assert.deepEqual((await presetNames(page)).sort(), ['Studio A', 'Studio A.json', 'Studio B']);
    assert.deepEqual(fs.readdirSync(path.join(folder, 'RoomPresets')).sort(),
      ['Studio A.json', 'Studio A.json.json', 'Studio B.json']);
    assert.equal(fs.readFileSync(path.join(folder, 'RoomPresets', 'Studio A.json'), 'utf8'), studioA);
    assert.equal(alerts.length, 2);
    assert.deepEqual(relay.errors, []);
  } finally {
    await session.close();
  }
});

// Centres of the three icons in pixels of the plan's padding box.
function iconCentres(page) {
  return page.evaluate(() => {
    const area = document.getElementById('room-area');
    const box = area.getBoundingClientRect();
    const centre = (id) => {
      const r = document.getElementById(id).getBoundingClientRect();
      return [r.left - box.left - area.clientLeft + r.width / 2, r.top - box.top - area.clientTop + r.height / 2];
    };
    return { left: centre('speaker-left'), right: centre('speaker-right'), listener: centre('listener'),
      width: area.clientWidth, height: area.clientHeight };
  });
}

// Where the plan puts the icons for a geometry in an area of w x h pixels.
function expectedCentres(g, w, h) {
  const m = Math.max(20, Math.min(w, h) * 0.05);
  const uw = w - 2 * m;
  const uh = h - 2 * m;
  const x = w - m - (g.spkDstWall / g.lenght) * uw;
  return {
    left: [x, m + (g.spkDstSide / g.width) * uh],
    right: [x, h - m - (g.spkDstSide / g.width) * uh],
    listener: [w - m - (g.lstDstWall / g.lenght) * uw, h / 2],
  };
}

function assertCentres(actual, expected, what) {
  for (const icon of ['left', 'right', 'listener'])
    for (const k of [0, 1])
      assert.ok(Math.abs(actual[icon][k] - expected[icon][k]) < 0.5,
        `${what}: ${icon} at ${actual[icon]}, expected ${expected[icon]}`);
}

test('room plan: from the plug-in\'s geometry, after a size change, and the worked example', async () => {
  const session = await openSession(shared.browser, {});
  const { page, relay } = session;
  try {
    await openRoomSection(page);
    const geometry = () => JSON.parse(relay.data.filter((d) => d.tag === 1).at(-1).text);
    let shown = await iconCentres(page);
    assertCentres(shown, expectedCentres(geometry(), shown.width, shown.height), 'opened');
    await session.screenshot('room-plan');

    // A larger room from the size list: a new geometry, and the plan follows it.
    const before = geometry();
    const from = relay.data.length;
    await page.selectOption('#room-size-select', '2');
    await relay.waitForData(1, (t) => JSON.parse(t).width !== before.width, { from });
    await settle(session);
    shown = await iconCentres(page);
    assertCentres(shown, expectedCentres(geometry(), shown.width, shown.height), 'large room');

    // The worked example in an area of 600 x 400 pixels.
    await page.evaluate(() => {
      const area = document.getElementById('room-area');
      Object.assign(area.style, { boxSizing: 'content-box', width: '600px', height: '400px', flex: 'none', padding: '0' });
      DrawRoom({ width: 400, lenght: 500, spkDstSide: 80, spkDstWall: 100, lstDstWall: 250 });
    });
    shown = await iconCentres(page);
    assert.equal(shown.width, 600);
    assert.equal(shown.height, 400);
    assertCentres(shown, { left: [468, 92], right: [468, 308], listener: [300, 200] }, 'worked example');
    assert.deepEqual(relay.errors, []);
  } finally {
    await session.close();
  }
});

// Where the plug-in puts the speakers and the listener (cm from the front wall) in a room `depthCm` deep for the
// two percentages: the speakers from 1 cm to 40 % of the depth, the listener from 50 cm behind them to half
// the depth.
function playedPositions(depthCm, speakerPercent, listenerPercent) {
  const spkDstWall = 1 + (depthCm * 0.4 - 1) * (speakerPercent / 100);
  const lstMinWall = spkDstWall + 50;
  return { spkDstWall, lstDstWall: lstMinWall + (depthCm * 0.5 - lstMinWall) * (listenerPercent / 100) };
}

const kRoomSizesCm = [[400, 500], [500, 600], [600, 700]]; // Small, Medium, Large: width, depth

test('room plan: follows the host, a restored state and a loaded preset; no speaker reads "None Flat"', async () => {
  const folder = makeTempFolder();
  const presets = path.join(folder, 'RoomPresets');
  // A preset on disk, as the plug-in writes them: a large room, the speakers at 80 %, the listener at 10 %;
  // one cut short, one that goes before it is chosen. The default preset's file went before the start.
  fs.mkdirSync(presets);
  const deep = JSON.stringify({
    ambience: 50, listenerPosition: 10, roomSize: 2, simType: 0, speakerDist: 80, speakerModel: 'None Flat',
  }, null, 4);
  fs.writeFileSync(path.join(presets, 'Deep.json'), deep);
  fs.writeFileSync(path.join(presets, 'Cut.json'), deep.replace('80', '20').slice(0, 60));
  fs.writeFileSync(path.join(presets, 'Gone.json'), deep.replace('80', '20'));
  // Two that name their speaker: in another letter case, and with a typo (an O for the 0), each in a small room.
  fs.writeFileSync(path.join(presets, 'Cased.json'), deep.replace('"None Flat"', '"yamaha ns10"').replace('2,', '0,'));
  fs.writeFileSync(path.join(presets, 'Typo.json'), deep.replace('"None Flat"', '"Yamaha NS1O"').replace('2,', '1,'));
  fs.writeFileSync(path.join(folder, 'preferences.json'),
    '{"dark":0,"defaultHeadphone":"","defaultRoomPreset":"Vanished"}');
  const session = await openSession(shared.browser, { settingsFolder: folder });
  const { page, relay, alerts } = session;
  try {
    // The default preset could not be loaded: said once the page is up; none chosen.
    await settle(session);
    assert.deepEqual(alerts, [`The default room preset "Vanished" could not be loaded: it has no file in ` +
      `"${presets}".`]);
    assert.equal(await selectedPreset(page), '');
    await openRoomSection(page);
    assert.equal(await page.inputValue('#speakers'), 'None Flat');

    // The icons where the plug-in plays them for the knobs' percentages and the chosen room size.
    const showsPlayed = async (speakerPercent, listenerPercent, what) => {
      await settle(session);
      assert.equal(Number(await page.inputValue('#knob-spk-pos-val')), speakerPercent, what);
      assert.equal(Number(await page.inputValue('#knob-lst-pos-val')), listenerPercent, what);
      const [widthCm, depthCm] = kRoomSizesCm[Number(await page.inputValue('#room-size-select'))];
      const side = JSON.parse(relay.data.filter((d) => d.tag === 1).at(-1).text).spkDstSide;
      const g = { width: widthCm, lenght: depthCm, spkDstSide: side,
        ...playedPositions(depthCm, speakerPercent, listenerPercent) };
      const shown = await iconCentres(page);
      assertCentres(shown, expectedCentres(g, shown.width, shown.height), what);
      return shown;
    };
    await showsPlayed(10, 40, 'opened');

    // The host moves both (automation, its own controls): the knobs and the plan follow.
    relay.hostParam(55, 0.6);
    relay.hostParam(56, 0.8);
    const far = await showsPlayed(60, 80, 'host 60 % / 80 %');
    relay.hostParam(56, 0.2);
    const near = await showsPlayed(60, 20, 'host 60 % / 20 %');
    assert.ok(near.listener[0] - far.listener[0] > 10, 'the listener nearer the speakers at 20 %');
    await session.screenshot('room-plan-host');

    // A state the host saved comes back with its positions.
    relay.hostParam(56, 0.8);
    await showsPlayed(60, 80, 'host 60 % / 80 % again');
    const state = await relay.saveState();
    relay.hostParam(55, 0.3);
    relay.hostParam(56, 0.5);
    await showsPlayed(30, 50, 'host 30 % / 50 %');
    relay.restoreState(state);
    await showsPlayed(60, 80, 'restored');

    // A preset loaded from the list: its room, speakers and listener.
    await page.selectOption('#roomPresetSelect', 'Deep');
    await page.waitForFunction(() => document.getElementById('room-size-select').value === '2');
    await showsPlayed(80, 10, 'preset "Deep"');

    // A preset cut short, and one deleted since the list came: each said in an alert; "Deep" stays chosen and
    // in force, and the deleted one leaves the list.
    await page.selectOption('#roomPresetSelect', 'Cut');
    await settle(session);
    assert.equal(alerts.length, 2);
    assert.ok(alerts[1].startsWith(`The preset "Cut" could not be loaded: "${presets}/Cut.json" holds no room ` +
      'preset (not JSON: '), alerts[1]);
    assert.equal(await selectedPreset(page), 'Deep');
    await showsPlayed(80, 10, 'preset "Cut" chosen');
    fs.rmSync(path.join(presets, 'Gone.json'));
    await page.selectOption('#roomPresetSelect', 'Gone');
    await page.waitForFunction(() => ![...document.querySelectorAll('#roomPresetSelect option')]
      .some((o) => o.value === 'Gone'));
    await settle(session);
    assert.equal(alerts[2], `The preset "Gone" could not be loaded: it has no file in "${presets}".`);
    assert.equal(await selectedPreset(page), 'Deep');
    await showsPlayed(80, 10, 'preset "Gone" chosen');

    // A speaker named in another letter case is that speaker; one that is not here keeps the speaker, loads the
    // rest (the medium room) and is said.
    await page.selectOption('#roomPresetSelect', 'Cased');
    await page.waitForFunction(() => document.getElementById('speakers').value === 'Yamaha NS10');
    await page.selectOption('#roomPresetSelect', 'Typo');
    await page.waitForFunction(() => document.getElementById('room-size-select').value === '1');
    await settle(session);
    assert.equal(alerts[3], 'The preset "Typo" names the speaker "Yamaha NS1O", which is not here: its other ' +
      'settings are loaded, and "Yamaha NS10" stays the speaker.');
    assert.equal(alerts.length, 4);
    assert.equal(await page.inputValue('#speakers'), 'Yamaha NS10');
    assert.equal(await selectedPreset(page), 'Typo');
    assert.deepEqual(relay.errors, []);
  } finally {
    await session.close();
  }
});

// Two presets as the plug-in writes them: "Dry Small", the folder's default, and "Big Hall", the ray-traced room
// a project plays.
const kDrySmall = {
  ambience: 20, listenerPosition: 40, roomSize: 0, simType: 0, speakerDist: 25, speakerModel: 'Genelec 8030C',
};
const kBigHall = {
  ambience: 80, listenerPosition: 70, roomSize: 2, simType: 1, speakerDist: 60, speakerModel: 'Yamaha NS10',
};

// The room fields as the page shows them, in the keys of a preset file.
async function roomFields(page) {
  return {
    ambience: Number(await page.inputValue('#fader-ambience-val')),
    listenerPosition: Number(await page.inputValue('#knob-lst-pos-val')),
    roomSize: Number(await page.inputValue('#room-size-select')),
    simType: Number(await page.inputValue('#room-simulation-type-select')),
    speakerDist: Number(await page.inputValue('#knob-spk-pos-val')),
    speakerModel: await page.inputValue('#speakers'),
  };
}

// The room the plug-in plays, from the state the host saves, in the keys of a preset file.
async function roomPlayed(relay) {
  const doc = JSON.parse(Buffer.from(await relay.saveState(), 'base64').subarray(4).toString('utf8'));
  const value = (name) => doc.params.find((p) => p.name === name).value;
  return {
    ambience: value('Room ambience'),
    listenerPosition: value('Listener position'),
    roomSize: value('Room Size'),
    simType: value('Room simulation type'),
    speakerDist: value('Speaker distance from wall'),
    speakerModel: doc.speakers ?? 'None Flat',
  };
}

// The preset list as the user sees it: the entry it shows, and the star beside it.
function presetShown(page) {
  return page.evaluate(() => {
    const select = document.getElementById('roomPresetSelect');
    const star = document.getElementById('setDefaultRoomPresetBtn');
    const icon = star.querySelector('i');
    return {
      shows: select.selectedIndex >= 0 ? select.options[select.selectedIndex].textContent : '',
      starFilled: icon.classList.contains('bi-star-fill') && !icon.classList.contains('bi-star'),
      title: star.title,
    };
  });
}

// Chooses a preset as a user does with the keyboard: the list takes the focus and the name's first letters are
// typed. The list reports a change only when the entry it shows changes (Playwright's selectOption reports one
// always).
async function choosePresetByKeyboard(page, name) {
  await page.focus('#roomPresetSelect');
  await page.keyboard.type(name.slice(0, 3));
}

test('a reopened project names no preset it does not play, and a preset chosen then loads', async () => {
  const folder = makeTempFolder();
  const presets = path.join(folder, 'RoomPresets');
  fs.mkdirSync(presets);
  fs.writeFileSync(path.join(presets, 'Dry Small.json'), JSON.stringify(kDrySmall, null, 4));
  fs.writeFileSync(path.join(presets, 'Big Hall.json'), JSON.stringify(kBigHall, null, 4));
  const listed = (page) => page.waitForFunction(() => document.querySelectorAll('#roomPresetSelect option').length === 3);
  const hz = [200, 1000, 4000];

  // The project: "Dry Small" starred as the default, then "Big Hall" chosen and saved by the host.
  let project;
  {
    const session = await openSession(shared.browser, { settingsFolder: folder });
    const { page, relay } = session;
    try {
      await openRoomSection(page);
      await listed(page);
      await page.selectOption('#roomPresetSelect', 'Dry Small');
      await settle(session);
      await page.click('#setDefaultRoomPresetBtn');
      await page.waitForFunction(() => document.getElementById('setDefaultRoomPresetBtn').title === 'Unset as Default');
      await page.selectOption('#roomPresetSelect', 'Big Hall');
      await settle(session);
      assert.deepEqual(await roomFields(page), kBigHall);
      assert.deepEqual(await roomPlayed(relay), kBigHall);
      project = await relay.saveState();
      assert.deepEqual(relay.errors, []);
    } finally {
      await session.close();
    }
  }

  // Reopened: a new instance on the folder, which starts on its default preset; the host restores the project
  // with the editor open, and with it closed (the editor opened after).
  for (const editorOpen of [true, false]) {
    const what = editorOpen ? 'editor open during the restore' : 'editor closed during the restore';
    const session = await openSession(shared.browser, { settingsFolder: folder });
    const { page, relay, alerts } = session;
    try {
      await openRoomSection(page);
      await listed(page);
      await settle(session);
      assert.deepEqual(await presetShown(page), { shows: 'Dry Small', starFilled: true, title: 'Unset as Default' },
        what);
      assert.deepEqual(await roomFields(page), kDrySmall, what);
      const heardDrySmall = await relay.probe(hz);

      const from = relay.data.length;
      if (editorOpen) {
        relay.restoreState(project);
      } else {
        relay.send('!close');
        relay.restoreState(project);
        const posted = relay.posts.length;
        relay.send('!open');
        await relay.waitForPost(isTagged(16), { from: posted });
        await openRoomSection(page);
        await listed(page);
      }
      await settle(session);
      // Big Hall plays and the fields show it; the list names no preset and the star is not filled.
      assert.deepEqual(await roomPlayed(relay), kBigHall, what);
      assert.deepEqual(await roomFields(page), kBigHall, what);
      assert.deepEqual(await presetShown(page), { shows: 'Select Preset', starFilled: false, title: 'Set as Default' },
        what);
      const lists = relay.data.slice(from).filter((d) => d.tag === 13).map((d) => JSON.parse(d.text));
      assert.ok(lists.length > 0, what);
      for (const list of lists) assert.equal(list.selected, '', what);

      // "Dry Small", the entry shown before the restore, chosen from the list: it loads and plays as it did.
      const posted = relay.posts.length;
      await choosePresetByKeyboard(page, 'Dry Small');
      assert.equal(postText(await relay.waitForPost(isTagged(11), { from: posted })), 'Dry Small', what);
      await settle(session);
      assert.deepEqual(await roomPlayed(relay), kDrySmall, what);
      assert.deepEqual(await roomFields(page), kDrySmall, what);
      assert.deepEqual(await presetShown(page), { shows: 'Dry Small', starFilled: true, title: 'Unset as Default' },
        what);
      const heard = await relay.probe(hz);
      heard.forEach((gain, k) => assert.ok(Math.abs(gain - heardDrySmall[k]) < 0.05,
        `${what}: ${hz[k]} Hz plays ${gain} dB, ${heardDrySmall[k]} dB as the instance started`));
      assert.deepEqual(alerts, [], what);
      assert.deepEqual(relay.errors, [], what);
    } finally {
      await session.close();
    }
  }
});

test('no speaker plays one level: chosen after a speaker, from a preset, restored', async () => {
  const folder = makeTempFolder();
  fs.mkdirSync(path.join(folder, 'RoomPresets'));
  fs.writeFileSync(path.join(folder, 'RoomPresets', 'Dry.json'), JSON.stringify({
    ambience: 0, listenerPosition: 40, roomSize: 0, simType: 0, speakerDist: 10, speakerModel: 'None Flat',
  }, null, 4));
  const session = await openSession(shared.browser, { settingsFolder: folder });
  const { page, relay } = session;
  const hz = [200, 1000, 4000];
  try {
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await openRoomSection(page);
    // A dry room ("Room ambience" 0 from the host); no speaker yet.
    relay.hostParam(54, 0);
    await settle(session);
    const atTheStart = await relay.probe(hz);
    const playsAsAtTheStart = async (what) => {
      await settle(session);
      assert.equal(await page.inputValue('#speakers'), 'None Flat', what);
      (await relay.probe(hz)).forEach((g, k) => {
        assert.ok(Math.abs(g - atTheStart[k]) < 0.01,
          `${what}, ${hz[k]} Hz: ${g.toFixed(2)} dB, with no speaker at the start ${atTheStart[k].toFixed(2)} dB`);
      });
    };
    // The speaker chosen plays: its level and bands take the sound at least `apartDb` from no speaker's.
    const speakerPlays = async (brand, model, apartDb) => {
      await chooseSpeaker(page, brand, model);
      await settle(session);
      assert.equal(await page.inputValue('#speakers'), `${brand} ${model}`);
      const heard = await relay.probe(hz);
      assert.ok(heard.some((g, k) => Math.abs(g - atTheStart[k]) > apartDb), `${brand} ${model}: ${heard}`);
    };

    // The quietest speaker (-10.78 dB), then None in the dialog.
    await speakerPlays('Apple', 'iPhone14 pro', 5);
    await chooseSpeaker(page, 'None', 'Flat');
    await playsAsAtTheStart('None after the iPhone14 pro');

    // That project saved; the NS10 chosen; the project restored.
    const state = await relay.saveState();
    await speakerPlays('Yamaha', 'NS10', 1);
    relay.restoreState(state);
    await playsAsAtTheStart('the project restored over the NS10');

    // A preset with no speaker, loaded after the iPhone14 pro.
    await speakerPlays('Apple', 'iPhone14 pro', 5);
    await page.selectOption('#roomPresetSelect', 'Dry');
    await playsAsAtTheStart('the preset "Dry" after the iPhone14 pro');
    assert.deepEqual(session.alerts, []);
    assert.deepEqual(relay.errors, []);
  } finally {
    await session.close();
  }
});
