// User journeys of custom headphone profiles and of names the user types, the real plug-in behind the page:
// - an AutoEq ParametricEQ text file (fixtures/: the Sennheiser HD 600 row of the AutoEq table, written as
//   AutoEq writes it) is imported into the dialog, saved as a custom profile, added to the list and selected,
//   stored in the settings folder, played as imported, and listed again after a restart of the plug-in;
// - hostile names typed in the page (a preset named with path separators, a profile whose model is "../x",
//   names with quotes and angle brackets) change nothing outside the settings folder, and show as plain text.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import {
  chartValues, fixtures, isTagged, listTree, makeTempFolder, openSession, postText, readJson, settle, useBrowser,
} from './session.mjs';

const shared = useBrowser();

const kFixture = path.join(fixtures, 'Sennheiser HD 600 ParametricEQ.txt');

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
  await page.waitForSelector('#customHeadphoneModal.show');
  if (fillRows) await fillRows(page);
  if (name !== undefined) await page.fill('#customProfileName', name);
  const from = relay.posts.length;
  await page.click('#saveCustomHeadphoneBtn');
  const posted = await relay.waitForPost(isTagged(9), { from });
  await page.waitForSelector('#customHeadphoneModal', { state: 'hidden' });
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
      assert.equal(await page.inputValue('#customProfileName'), 'Sennheiser HD 600 ParametricEQ');
      assert.deepEqual(await dialogRows(page), expected);
      assert.equal(await page.inputValue('#importAutoEQFile'), '', 'the same file can be chosen again');
      await session.screenshot('autoeq-imported');
    });

    // The document the page sent: the rows as imported, in the page's key order.
    const doc = JSON.parse(postText(posted));
    assert.deepEqual(Object.keys(doc), ['model', 'image', 'preamp', 'filters']);
    assert.equal(doc.model, 'Sennheiser HD 600 ParametricEQ');
    assert.deepEqual(doc.filters.map((f) => [f.type, f.freq, f.gain, f.q]), expected);
    assert.deepEqual(Object.keys(doc.filters[0]), ['enabled', 'type', 'freq', 'gain', 'q']);

    // Added and selected.
    const name = 'Custom Sennheiser HD 600 ParametricEQ';
    await page.waitForFunction((n) => document.getElementById('headphones').value === n, name);
    await relay.waitForData(2, (t) => t === 'DONE', { from: dataFrom });
    await settle(session);
    const models = await page.evaluate(() => document.headphones.models);
    assert.equal(models.length, 334);
    assert.equal(models[333].brand + ' ' + models[333].model, name);
    assert.ok(await page.locator('#headphoneBrand option', { hasText: 'Custom' }).count());

    // Stored in the settings folder.
    const files = headphoneFiles(folder);
    assert.deepEqual(files, ['Custom Sennheiser HD 600 ParametricEQ.headphone']);
    const stored = readJson(path.join(folder, files[0]));
    assert.equal(stored.model, 'Sennheiser HD 600 ParametricEQ');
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

  session = await openSession(shared.browser, { settingsFolder: folder });
  try {
    const { page } = session;
    const names = await page.evaluate(() => document.headphones.models.map((m) => m.brand + ' ' + m.model));
    assert.ok(names.includes('Custom Sennheiser HD 600 ParametricEQ'));
    await page.click('#headphones');
    await page.waitForSelector('#headphonesModal.show');
    await page.selectOption('#headphoneBrand', { label: 'Custom' });
    assert.deepEqual(await page.$$eval('#headphoneModel option', (o) => o.map((x) => x.textContent)),
      ['Sennheiser HD 600 ParametricEQ']);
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
      await page.waitForSelector('#saveRoomPresetModal.show');
      await page.fill('#roomPresetNameInput', name);
      const from = relay.posts.length;
      await page.click('#confirmSaveRoomPresetBtn');
      assert.equal(postText(await relay.waitForPost(isTagged(10), { from })), name);
      await page.waitForSelector('#saveRoomPresetModal', { state: 'hidden' });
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
    await page.waitForSelector('#headphonesModal.show');
    await page.selectOption('#headphoneBrand', { label: 'Custom' });
    const modelTexts = await page.$$eval('#headphoneModel option', (o) => o.map((x) => x.textContent));
    assert.deepEqual(modelTexts.sort(), ['../x', markup].sort());
    await session.screenshot('hostile-names');
    await settle(session, 300);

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
