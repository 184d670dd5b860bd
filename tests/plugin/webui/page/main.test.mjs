// The main script in Chromium, fed the plug-in's own opening and hand-made
// data messages:
// - the headphone chooser: one brand option per run of a brand after "None";
//   choosing posts exactly one tag 103 after three data sets, and the
//   plug-in's answer comes back without a parameter change posted;
//   "None" gives "Flat" and posts -1; the dialog opens on the shown model;
// - model lists in natural order (numbers by value, case ignored, equal names
//   in list order, a name that starts with a digit before those that start
//   with a letter), each option still the model's position; a list that
//   names no selection shows "None Flat" in the headphone and speaker fields;
// - a headphone or speaker list that comes while the chooser is open (a headphone list whole or in pieces) leaves
//   it on the brand and model it held, at their new place (a model gone: the one the field names; None stays
//   None), and Ok sends that one, or nothing for the one the field names; a choice made while a list comes in
//   pieces is what the field keeps once the list is complete;
// - headphones and speakers alike: Ok with the model the field names picked posts nothing (a listed one, None, or
//   one the list lacks, a restored state's model from another computer), also after a pick of another and back;
//   one the list lacks is listed under the longest listed brand its name starts with (else a brand of its own,
//   listed last), the chooser opens on it, and the field keeps it, also after a list comes again; None or a
//   listed model picked and Ok post -1 or its position; Escape posts nothing;
// - names from user files are shown as text, never as markup;
// - the default-headphone star and its tag 15;
// - the about box's place-holders filled once; colour modes from the plug-in
//   and from the about box (tag 999 {"dark":"1"}); dark mode inverts the
//   logos with class plug-logo and leaves the about box's maker logo;
// - the resize corner posts -99 held to half and twice the width, height by
//   the page's ratio; a screen under 900 pixels asks once for 800 x 600;
// - tags 3 (curve, also before the chart exists), 4 (picture; empty removes
//   it), 5 (a script), 13 (object, bare array, not JSON).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  launchBrowser, openPage, loadFixtures, parameterListScript, samfdScript, dialogShown, dialogHidden,
  chooserShows,
} from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

async function openFed(options) {
  const s = await openPage(browser, options);
  await s.feedOpening();
  await s.clearPosted();
  return s;
}

// The headphone list the fixtures' opening carried, joined from its pieces.
function headphoneList() {
  const pieces = loadFixtures().steps.navigation
    .filter((s) => s.startsWith('SAMFD(8,'))
    .map((s) => Buffer.from(s.split('"')[1], 'base64'));
  return JSON.parse(Buffer.concat(pieces).toString('utf8'));
}

async function showDialog(s, fieldSelector, dialogId) {
  await s.page.click(fieldSelector);
  await dialogShown(s.page, dialogId);
}

async function hiddenDialog(s, dialogId) {
  await dialogHidden(s.page, dialogId);
}

test('headphone chooser: brands by run, one selection message, no echo', async () => {
  const s = await openFed();
  try {
    const list = headphoneList();
    const runs = ['None'];
    list.models.forEach((m, i) => { if (i === 0 || m.brand !== list.models[i - 1].brand) runs.push(m.brand); });
    assert.deepEqual(await s.page.evaluate(() =>
      [...document.getElementById('headphoneBrand').options].map((o) => o.text)), runs);
    const { selectedAtOpen, selectHeadphone, customHeadphone } = loadFixtures();
    assert.equal(await s.page.inputValue('#headphones'), selectedAtOpen.name);

    // The dialog opens on the shown headphone: Ok alone keeps it.
    await showDialog(s, '#headphones', 'headphonesModal');
    assert.equal(await s.page.inputValue('#headphoneModel'), String(selectedAtOpen.index));
    const [brand, ...rest] = selectHeadphone.name.split(' ');
    await s.page.selectOption('#headphoneBrand', brand);
    await s.page.selectOption('#headphoneModel', String(selectHeadphone.index));
    assert.equal(await s.page.evaluate(() => document.getElementById('headphoneModel').selectedOptions[0].text),
      rest.join(' '));
    await s.page.click('#headphoneModalOk');
    await hiddenDialog(s, 'headphonesModal');
    const chosen = await s.postedOf('SAMFUI', 103);
    assert.deepEqual(chosen.map((m) => m.text), [String(selectHeadphone.index)]);
    assert.equal(await s.page.inputValue('#headphones'), selectHeadphone.name);

    // The plug-in's answer: every value, curve and picture; nothing goes back.
    await s.clearPosted();
    await s.feedStep('selectHeadphone');
    assert.deepEqual(await s.posted(), []);

    // A name from a user file is text: markup characters stay characters.
    await showDialog(s, '#headphones', 'headphonesModal');
    await s.page.selectOption('#headphoneBrand', 'Custom');
    const names = await s.page.evaluate(() => ({
      options: [...document.getElementById('headphoneModel').options].map((o) => o.text),
      markup: document.querySelectorAll('#headphonesModal b').length,
    }));
    assert.ok(names.options.includes(customHeadphone.name.slice('Custom '.length)), JSON.stringify(names));
    assert.equal(names.markup, 0);

    // "None": the single model "Flat", posted as -1.
    await s.page.selectOption('#headphoneBrand', '-1');
    assert.deepEqual(await s.page.evaluate(() =>
      [...document.getElementById('headphoneModel').options].map((o) => [o.value, o.text])), [['-1', 'Flat']]);
    await s.clearPosted();
    await s.page.click('#headphoneModalOk');
    await hiddenDialog(s, 'headphonesModal');
    assert.deepEqual((await s.postedOf('SAMFUI', 103)).map((m) => m.text), ['-1']);
    assert.equal(await s.page.inputValue('#headphones'), 'None Flat');
  } finally {
    await s.close();
  }
});

// Opens the room section, then the speaker dialog from its field.
async function openSpeakersDialog(s) {
  await s.page.click('#headingRoom .accordion-button');
  await s.page.waitForFunction(() => !document.querySelector('.collapsing'));
  await showDialog(s, '#speakers', 'speakersModal');
}

test('a brand in two runs is listed twice; speakers post tag 105', async () => {
  const s = await openFed();
  try {
    const doc = {
      default: '', selected: 'B Two',
      models: [{ brand: 'A', model: 'One' }, { brand: 'B', model: 'Two' }, { brand: 'A', model: 'Three' }]
        .map((m) => ({ ...m, image: '', preamp: 0, filters: [] })),
    };
    await s.feed([samfdScript(2, JSON.stringify(doc))]);
    assert.deepEqual(await s.page.evaluate(() =>
      [...document.getElementById('headphoneBrand').options].map((o) => o.text)), ['None', 'A', 'B', 'A']);
    await showDialog(s, '#headphones', 'headphonesModal');
    await s.page.selectOption('#headphoneBrand', { index: 3 });
    assert.deepEqual(await s.page.evaluate(() =>
      [...document.getElementById('headphoneModel').options].map((o) => [o.value, o.text])),
    [['0', 'One'], ['2', 'Three']]);
    await s.page.click('#headphonesModal .btn-close');
    await hiddenDialog(s, 'headphonesModal');

    await openSpeakersDialog(s);
    await s.page.selectOption('#speakerBrand', 'Yamaha');
    const value = await s.page.inputValue('#speakerModel');
    await s.page.click('#speakerModalOk');
    await hiddenDialog(s, 'speakersModal');
    assert.deepEqual((await s.postedOf('SAMFUI', 105)).map((m) => m.text), [value]);
    assert.match(await s.page.inputValue('#speakers'), /^Yamaha /);
  } finally {
    await s.close();
  }
});

test('model lists in natural order; no selection reads "None Flat"', async () => {
  const s = await openFed();
  try {
    const names = ['DT 990', 'DT 150 250 Ohm', 'DT 1990 Pro', 'DT 240 Pro', 'dt 1770', 'DT 770 250 Ohm',
      'DT 770 32 Ohm', 'DT 770 80 Ohm', 'DT 770 proX', 'T90', 'T1 2nd Generation', 'T70', 'DT 0240 Pro', 'DT 990',
      '8323'];
    const doc = {
      default: '', selected: '',
      models: names.map((model) => ({ brand: 'B', model, image: '', preamp: 0, filters: [] })),
    };
    await s.feed([samfdScript(2, JSON.stringify(doc)),
      samfdScript(7, JSON.stringify({ models: [{ brand: 'S', model: 'M 10' }, { brand: 'S', model: 'M 9' },
        { brand: 'S', model: '2 Way' }], selected: '' }))]);
    assert.equal(await s.page.inputValue('#headphones'), 'None Flat');
    assert.equal(await s.page.inputValue('#speakers'), 'None Flat');
    await showDialog(s, '#headphones', 'headphonesModal');
    await s.page.selectOption('#headphoneBrand', 'B');
    const listed = await s.page.evaluate(() =>
      [...document.getElementById('headphoneModel').options].map((o) => [o.text, Number(o.value)]));
    assert.deepEqual(listed.map(([text]) => text), ['8323', 'DT 150 250 Ohm', 'DT 240 Pro', 'DT 0240 Pro',
      'DT 770 32 Ohm', 'DT 770 80 Ohm', 'DT 770 250 Ohm', 'DT 770 proX', 'DT 990', 'DT 990', 'dt 1770', 'DT 1990 Pro',
      'T1 2nd Generation', 'T70', 'T90']);
    for (const [text, index] of listed) assert.equal(names[index], text);
    assert.deepEqual(listed.filter(([text]) => text === 'DT 990').map(([, index]) => index), [0, 13]);
    await s.page.click('#headphonesModal .btn-close');
    await hiddenDialog(s, 'headphonesModal');

    await openSpeakersDialog(s);
    await s.page.selectOption('#speakerBrand', 'S');
    assert.deepEqual(await s.page.evaluate(() =>
      [...document.getElementById('speakerModel').options].map((o) => [o.text, o.value])),
      [['2 Way', '2'], ['M 9', '1'], ['M 10', '0']]);
    assert.deepEqual(s.pageErrors, []);
  } finally {
    await s.close();
  }
});

// A headphone list document of [brand, model] pairs.
function headphoneDoc(pairs, selected) {
  return {
    default: '', selected,
    models: pairs.map(([brand, model]) => ({ brand, model, image: '', preamp: 0, filters: [] })),
  };
}

// A list as the plug-in sends a long one: tag 8 pieces of `size` characters, then "DONE".
function listInPieces(doc, size) {
  const text = JSON.stringify(doc);
  const scripts = [];
  for (let at = 0; at < text.length; at += size) scripts.push(samfdScript(8, text.slice(at, at + size)));
  return [...scripts, samfdScript(2, 'DONE')];
}

// The list document of [brand, model] pairs a chooser takes, and the scripts that bring it: a speaker list whole
// (tag 7), a headphone list whole (tag 2) or in `pieces` characters (tag 8, then "DONE").
function chooserDoc(kind, pairs, selected) {
  return kind === 'headphone' ? headphoneDoc(pairs, selected)
    : { selected, models: pairs.map(([brand, model]) => ({ brand, model })) };
}
function listScripts(kind, doc, pieces) {
  if (kind === 'speaker') return [samfdScript(7, JSON.stringify(doc))];
  return pieces ? listInPieces(doc, pieces) : [samfdScript(2, JSON.stringify(doc))];
}

// The elements of a chooser (`kind` "headphone" or "speaker") and the tag its Ok posts.
function chooserIds(kind) {
  return kind === 'headphone'
    ? { field: '#headphones', dialog: 'headphonesModal', ok: '#headphoneModalOk', tag: 103 }
    : { field: '#speakers', dialog: 'speakersModal', ok: '#speakerModalOk', tag: 105 };
}

// Shows the section of a chooser's field: the room's is switched on and opened for the speakers.
async function showChooserSection(s, kind) {
  if (kind !== 'speaker') return;
  await s.feed(['SPVFD(52, 1.000000)']);
  await s.page.click('#headingRoom .accordion-button');
  await s.page.waitForSelector('#collapseRoom.show');
}

test('a list that comes while the chooser is open (headphones, speakers)', async () => {
  // The controls, then hand-made lists alone.
  const s = await openPage(browser);
  await s.feed([parameterListScript()]);
  // Dialogs open and close without their fades: many rounds, and nothing here depends on the fade.
  await s.page.emulateMedia({ reducedMotion: 'reduce' });
  const models = (kind) => s.page.evaluate((k) =>
    [...document.getElementById(k + 'Model').options].map((o) => [o.text, o.value]), kind);
  const first = [['A', 'One'], ['B', 'Two'], ['B', 'Three'], ['B', 'Two']];
  // The brand and the model's position picked in `first`, the list that comes ([pairs, selected, pieces of a
  // headphone list]), and what Ok then sends and the field reads (the model the field names, shown, plays on: Ok
  // sends nothing).
  const cases = [
    { name: 'the same list again, another selection, in pieces; the second of two equal names', pick: ['B', '3'],
      list: [first, 'B Three', 40], field: 'B Three',
      shown: ['B', 'Two'], listed: [['Three', '2'], ['Two', '1'], ['Two', '3']], sent: ['3'] },
    { name: 'the pick at another place, its brand with one more model', pick: ['B', '2'],
      list: [[['A', 'One'], ['B', 'Four'], ...first.slice(1)], 'A One'], field: 'A One',
      shown: ['B', 'Three'], listed: [['Four', '1'], ['Three', '3'], ['Two', '2'], ['Two', '4']], sent: ['3'] },
    { name: 'the pick gone: the model the field names, which plays on', pick: ['B', '2'],
      list: [first.slice(0, 2), 'B Two'], field: 'B Two',
      shown: ['B', 'Two'], listed: [['Two', '1']], sent: [] },
    { name: 'None stays None', pick: ['-1'],
      list: [first, 'B Two', 100], field: 'B Two',
      shown: ['None', 'Flat'], listed: [['Flat', '-1']], sent: ['-1'], after: 'None Flat' },
  ];
  try {
    for (const kind of ['headphone', 'speaker']) {
      const ids = chooserIds(kind);
      await showChooserSection(s, kind);
      for (const c of cases) {
        const name = `${kind}: ${c.name}`;
        await s.feed(listScripts(kind, chooserDoc(kind, first, 'A One')));
        await showDialog(s, ids.field, ids.dialog);
        await s.page.selectOption(`#${kind}Brand`, c.pick[0]);
        if (c.pick[1]) await s.page.selectOption(`#${kind}Model`, c.pick[1]);
        await s.feed(listScripts(kind, chooserDoc(kind, c.list[0], c.list[1]), c.list[2]));
        assert.deepEqual(await chooserShows(s.page, kind), c.shown, name);
        assert.deepEqual(await models(kind), c.listed, name);
        assert.equal(await s.page.inputValue(ids.field), c.field, name);
        await s.clearPosted();
        await s.page.click(ids.ok);
        await hiddenDialog(s, ids.dialog);
        assert.deepEqual((await s.postedOf('SAMFUI', ids.tag)).map((m) => m.text), c.sent, name);
        assert.equal(await s.page.inputValue(ids.field), c.after || c.shown.join(' '), name);
      }
    }

    // Ok while a headphone list comes in pieces: that list was made before the plug-in heard of the choice.
    await s.page.click('#headingHeadphones .accordion-button');
    await s.page.waitForSelector('#collapseHeadphones.show');
    await s.feed([samfdScript(2, JSON.stringify(headphoneDoc(first, 'A One')))]);
    await showDialog(s, '#headphones', 'headphonesModal');
    await s.page.selectOption('#headphoneBrand', 'B');
    await s.page.selectOption('#headphoneModel', { label: 'Three' });
    const stale = listInPieces(headphoneDoc(first, 'A One'), 40);
    await s.feed(stale.slice(0, 2));
    await s.page.click('#headphoneModalOk');
    await hiddenDialog(s, 'headphonesModal');
    await s.feed(stale.slice(2));
    assert.equal(await s.page.inputValue('#headphones'), 'B Three');
    assert.equal(await s.page.evaluate(() => document.headphones.selected), 'A One', 'the list itself is taken');
    // The next list is the plug-in's word again.
    await s.feed([samfdScript(2, JSON.stringify(headphoneDoc(first, 'B Two')))]);
    assert.equal(await s.page.inputValue('#headphones'), 'B Two');
    assert.deepEqual(s.pageErrors, []);
  } finally {
    await s.close();
  }
});

test('Ok without a change posts nothing, also for a model the list lacks (headphones, speakers)', async () => {
  // The controls, then hand-made lists alone.
  const s = await openPage(browser);
  await s.feed([parameterListScript()]);
  // Dialogs open and close without their fades: many rounds, and nothing here depends on the fade.
  await s.page.emulateMedia({ reducedMotion: 'reduce' });
  const texts = (id) => s.page.evaluate((i) => [...document.getElementById(i).options].map((o) => o.text), id);
  const pairs = [['A', 'One'], ['B', 'Two'], ['Audio', 'Technica 9'], ['Audio Technica', 'ATH 1'], ['Custom', 'Here']];
  // Every brand listed after "None", the one the lists lack last when no model has it.
  const brands = ['None', 'A', 'B', 'Audio', 'Audio Technica', 'Custom'];
  // The pairs and the name the list selects; what is picked in the dialog (brand, then model, by value or label),
  // a list that comes meanwhile ([pairs, selected, pieces]), and how the dialog is left; what the dialog shows on
  // opening (brand and model, and the brand's models), and what Ok or the key sends and the field then reads.
  const opened = { pairs, selected: 'Custom Elsewhere', shown: ['Custom', 'Elsewhere'], models: ['Elsewhere', 'Here'] };
  const cases = [
    { name: 'its brand listed: Ok alone', ...opened, sent: [], field: 'Custom Elsewhere' },
    { name: 'its brand not listed', ...opened, pairs: pairs.slice(0, 4), models: ['Elsewhere'], sent: [],
      field: 'Custom Elsewhere' },
    { name: 'a brand of two words, another brand its first', pairs, selected: 'Audio Technica ATH 2',
      shown: ['Audio Technica', 'ATH 2'], models: ['ATH 1', 'ATH 2'], sent: [], field: 'Audio Technica ATH 2' },
    { name: 'another brand, then back to it', ...opened, pick: ['B', null, 'Custom', { label: 'Elsewhere' }],
      sent: [], field: 'Custom Elsewhere' },
    { name: 'None picked: none plays', ...opened, pick: ['-1'], sent: ['-1'], field: 'None Flat' },
    { name: 'a listed one picked', ...opened, pick: ['Custom', { label: 'Here' }], sent: ['4'], field: 'Custom Here' },
    { name: 'Escape after a pick', ...opened, pick: ['-1'], leave: 'Escape', sent: [], field: 'Custom Elsewhere' },
    { name: 'the same list again, in pieces, while it is shown', ...opened, meanwhile: [pairs, 'Custom Elsewhere', 40],
      sent: [], field: 'Custom Elsewhere' },
    { name: 'a list naming a listed one while it is shown: that one, as it plays', ...opened,
      meanwhile: [pairs, 'B Two'], shownAtOk: ['B', 'Two'], sent: [], field: 'B Two' },
    // A listed model, or none, that the field names: Ok alone keeps what plays (bands the host moved, a restored
    // state's), and so does a pick of another and back.
    { name: 'a listed one: Ok alone', pairs, selected: 'B Two', shown: ['B', 'Two'], models: ['Two'], sent: [],
      field: 'B Two' },
    { name: 'a listed one, another picked and back', pairs, selected: 'B Two', shown: ['B', 'Two'], models: ['Two'],
      pick: ['A', null, 'B', null], sent: [], field: 'B Two' },
    { name: 'a listed one, another picked', pairs, selected: 'B Two', shown: ['B', 'Two'], models: ['Two'],
      pick: ['A', null], sent: ['0'], field: 'A One' },
    { name: 'none: Ok alone', pairs, selected: '', shown: ['None', 'Flat'], models: ['Flat'], sent: [],
      field: 'None Flat' },
  ];
  try {
    for (const kind of ['headphone', 'speaker']) {
      const ids = chooserIds(kind);
      await showChooserSection(s, kind);
      // The speaker list comes whole.
      for (const c of cases.filter((x) => kind === 'headphone' || !(x.meanwhile && x.meanwhile[2]))) {
        const name = `${kind}: ${c.name}`;
        await s.feed(listScripts(kind, chooserDoc(kind, c.pairs, c.selected)));
        assert.equal(await s.page.inputValue(ids.field), c.selected || 'None Flat', name);
        await showDialog(s, ids.field, ids.dialog);
        assert.deepEqual(await chooserShows(s.page, kind), c.shown, name);
        assert.deepEqual(await texts(kind + 'Brand'), brands, name);
        assert.deepEqual(await texts(kind + 'Model'), c.models, name);
        const pick = c.pick || [];
        for (let i = 0; i < pick.length; i += 2) {
          await s.page.selectOption(`#${kind}Brand`, pick[i]);
          if (pick[i + 1]) await s.page.selectOption(`#${kind}Model`, pick[i + 1]);
        }
        if (c.meanwhile) await s.feed(listScripts(kind, chooserDoc(kind, c.meanwhile[0], c.meanwhile[1]),
          c.meanwhile[2]));
        if (c.shownAtOk) assert.deepEqual(await chooserShows(s.page, kind), c.shownAtOk, name);
        await s.clearPosted();
        if (c.leave) await s.page.keyboard.press(c.leave);
        else await s.page.click(ids.ok);
        await hiddenDialog(s, ids.dialog);
        assert.deepEqual((await s.postedOf('SAMFUI', ids.tag)).map((m) => m.text), c.sent, name);
        assert.equal(await s.page.inputValue(ids.field), c.field, name);
      }
    }
    assert.deepEqual(s.pageErrors, []);
  } finally {
    await s.close();
  }
});

test('default headphone star', async () => {
  const s = await openFed();
  try {
    const { selectedAtOpen } = loadFixtures();
    const star = () => s.page.evaluate(() => {
      const b = document.getElementById('setDefaultHeadphoneBtn');
      return [b.querySelector('i').className, b.title];
    });
    assert.deepEqual(await star(), ['bi bi-star', 'Set as Default']);
    await s.page.click('#setDefaultHeadphoneBtn');
    assert.deepEqual((await s.postedOf('SAMFUI', 15)).map((m) => m.text), [selectedAtOpen.name]);
    assert.deepEqual(await star(), ['bi bi-star-fill', 'Unset as Default']);

    const doc = { models: [], selected: selectedAtOpen.name, default: selectedAtOpen.name };
    await s.feed([samfdScript(2, JSON.stringify(doc))]);
    await s.clearPosted();
    await s.page.click('#setDefaultHeadphoneBtn');
    assert.deepEqual((await s.postedOf('SAMFUI', 15)).map((m) => m.text), ['']);
    assert.deepEqual(await star(), ['bi bi-star', 'Set as Default']);

    // Nothing to star with no headphone.
    await s.feed([samfdScript(2, JSON.stringify({ models: [], selected: 'None Flat', default: '' }))]);
    await s.clearPosted();
    await s.page.click('#setDefaultHeadphoneBtn');
    assert.deepEqual(await s.postedOf('SAMFUI', 15), []);
  } finally {
    await s.close();
  }
});

test('about box, colour modes and logos', async () => {
  const s = await openFed({ colorScheme: 'light' });
  try {
    const info = JSON.parse(Buffer.from(loadFixtures().steps.navigation
      .find((x) => x.startsWith('SAMFD(-2,')).split('"')[1], 'base64').toString('utf8'));
    const aboutText = () => s.page.evaluate(() => document.querySelector('#aboutModal .modal-body').textContent);
    assert.match(await aboutText(), /Version 2\.0\.5/);
    assert.ok((await aboutText()).includes(`Built on ${info.buildDate}`));
    assert.ok(!(await aboutText()).includes('{plugInfo'));
    // Mode 0 follows the system (light here).
    assert.equal(await s.page.getAttribute('html', 'data-bs-theme'), 'light');

    await s.feed([samfdScript(-2, JSON.stringify({ ...info, version: '9.9.9', dark: 2 }))]);
    assert.match(await aboutText(), /Version 2\.0\.5/, 'only the first information fills the box');
    assert.equal(await s.page.getAttribute('html', 'data-bs-theme'), 'dark');
    const looks = await s.page.evaluate(() => [...document.querySelectorAll('.plug-logo, .razoda-logo')]
      .map((el) => `${el.className}|${getComputedStyle(el).filter}|${getComputedStyle(el).opacity}`));
    for (const look of looks) {
      if (look.includes('plug-logo')) assert.match(look, /\|invert\(1\)\|0\.5$/, look);
      else assert.match(look, /\|none\|1$/, look);
    }
    assert.equal(looks.filter((l) => l.includes('plug-logo')).length, 3);

    // The about box: opened by the product logo, shows the mode, posts a change.
    await s.page.click('footer .product-logo');
    await s.page.waitForFunction(() => getComputedStyle(document.getElementById('aboutModal')).opacity === '1');
    assert.equal(await s.page.inputValue('#dark'), '2');
    await s.page.selectOption('#dark', '1');
    assert.equal(await s.page.getAttribute('html', 'data-bs-theme'), 'light');
    assert.deepEqual((await s.postedOf('SAMFUI', 999)).map((m) => m.text), ['{"dark":"1"}']);
    await s.page.selectOption('#dark', '0');
    await s.page.emulateMedia({ colorScheme: 'dark' });
    await s.page.waitForFunction(() => document.documentElement.getAttribute('data-bs-theme') === 'dark');
    assert.deepEqual((await s.postedOf('SAMFUI', 999)).map((m) => m.text), ['{"dark":"1"}', '{"dark":"0"}']);
  } finally {
    await s.close();
  }
});

test('resize corner and the small-screen request', async () => {
  const small = await openFed({ screen: { width: 1280, height: 800 } });
  try {
    const s = small;
    const box = await s.page.locator('#resize-corner').boundingBox();
    await s.page.mouse.move(box.x + 40, box.y + 40);
    await s.page.mouse.down();
    await s.page.mouse.move(5000, 700);
    await s.page.mouse.move(100, 300);
    await s.page.mouse.up();
    await s.page.mouse.move(700, 500);
    const sizes = (await s.postedOf('SAMFUI', -99)).map((m) => JSON.parse(m.text));
    assert.deepEqual(sizes, [{ x: 1600, y: 1200 }, { x: 400, y: 300 }]);
  } finally {
    await small.close();
  }

  for (const [height, expected] of [[800, [{ x: 800, y: 600 }]], [1080, []]]) {
    const s = await openPage(browser, { screen: { width: 1920, height } });
    try {
      await s.feedOpening();
      assert.deepEqual((await s.postedOf('SAMFUI', -99)).map((m) => JSON.parse(m.text)), expected, `screen ${height}`);
    } finally {
      await s.close();
    }
  }
});

test('curve, picture, script and preset list messages', async () => {
  const s = await openPage(browser);
  try {
    // A curve before any chart exists is kept for it.
    await s.feed([loadFixtures().steps.navigation[0], samfdScript(3, JSON.stringify([1, 2, 3]))]);
    assert.deepEqual(await s.page.evaluate(() => window.pendingHeadphoneResponse ||
      (document.headphonesChart && document.headphonesChart.data.datasets[0].data.slice(0, 3).map((p) => p.y))),
    [1, 2, 3]);

    await s.page.evaluate(() => {
      document.headphonesChart = {
        data: { datasets: [{ data: [0, 1, 2, 3].map((i) => ({ x: 20 + 10 * i, y: 0 })) }] },
        updates: 0,
        update() { this.updates += 1; },
      };
    });
    await s.feed([samfdScript(3, JSON.stringify([5, null, -7, 9, 11])), samfdScript(3, 'not json')]);
    assert.deepEqual(await s.page.evaluate(() => [document.headphonesChart.data.datasets[0].data.map((p) => p.y),
      document.headphonesChart.updates]), [[5, null, -7, 9], 1]);

    await s.feed([samfdScript(4, 'data:image/png;base64,iVBORw0KGgo=')]);
    assert.equal(await s.page.evaluate(() => document.getElementById('chart-container').style.backgroundImage),
      'url("data:image/png;base64,iVBORw0KGgo=")');
    await s.feed([samfdScript(4, '')]);
    assert.equal(await s.page.evaluate(() => document.getElementById('chart-container').style.backgroundImage),
      'none');

    await s.feed([samfdScript(5, 'window.__ranTag5 = 42;')]);
    assert.equal(await s.page.evaluate(() => window.__ranTag5), 42);

    const options = () => s.page.evaluate(() => [...document.getElementById('roomPresetSelect').options]
      .map((o) => `${o.value}|${o.text}|${o.disabled ? 'd' : ''}${o.selected ? 's' : ''}`));
    await s.feed([samfdScript(13, JSON.stringify({ presets: ['Studio', '<i>Big</i>'], selected: 'Studio', default: 'Studio' }))]);
    assert.deepEqual(await options(), ['|Select Preset|d', 'Studio|Studio|s', '<i>Big</i>|<i>Big</i>|']);
    assert.equal(await s.page.evaluate(() => window.roomDefaultPreset), 'Studio');
    await s.feed([samfdScript(13, JSON.stringify(['One']))]);
    assert.deepEqual(await options(), ['|Select Preset|ds', 'One|One|']);
    assert.equal(await s.page.evaluate(() => window.roomDefaultPreset), '');
    await s.feed([samfdScript(13, '{oops')]);
    assert.deepEqual(await options(), ['|Select Preset|ds', 'One|One|']);
    assert.ok(s.consoleMessages.some((m) => m.type === 'error' && m.text.startsWith('Error parsing room presets:')));
    assert.deepEqual(s.leavingRequests(), []);
  } finally {
    await s.close();
  }
});
