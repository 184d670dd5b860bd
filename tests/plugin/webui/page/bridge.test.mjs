// The page as built, in Chromium, fed what the plug-in's senders produce:
// - the built page begins with the document type and stays under 1.9 MB;
// - it loads with the network off: no request leaves it, every font face loads,
//   no script error;
// - the handshake: JSREADY, then tag 13 (empty), then tag 16 "READY";
// - a full opening of the plug-in creates the eight controls once and makes
//   the page post no parameter change back (no echo);
// - values and data messages before the parameter list wait, then replay:
//   values first, data messages next, the parameter list's own message last;
// - a second parameter list creates no second set of controls;
// - SPVFD for a parameter no control binds changes nothing;
// - a right click on a bound control posts CTXMFUI and opens no menu; on
//   empty space the browser's menu is left alone;
// - texts the page posts are UTF-8, and data messages decode as UTF-8;
// - the stand-ins for older web views (Object.entries, Object.values,
//   includes, flat, flatMap, ResizeObserver) do what the natives do.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  launchBrowser, openPage, loadFixtures, samfdScript, spvfdScript, parameterListScript,
} from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

test('the built page is one document under 1.9 MB', () => {
  const { html } = loadFixtures();
  assert.ok(html.startsWith('<!DOCTYPE html>'));
  assert.ok(Buffer.byteLength(html, 'utf8') < 1900000);
});

test('loads with the network off, fonts loaded, handshake in order', async () => {
  const s = await openPage(browser);
  try {
    const fonts = await s.page.evaluate(async () => {
      await document.fonts.ready;
      return [...document.fonts].map((f) => `${f.family}:${f.status}`);
    });
    assert.ok(fonts.length >= 3, `font faces: ${fonts}`);
    for (const f of fonts) assert.match(f, /:loaded$/);
    assert.deepEqual(s.leavingRequests(), []);
    assert.deepEqual(s.pageErrors, []);

    const posted = await s.posted();
    assert.deepEqual(posted.map((m) => m.msg === 'SAMFUI' ? `SAMFUI ${m.msgTag} ${m.data}` : m.msg),
      ['JSREADY', 'SAMFUI 13 ', `SAMFUI 16 ${Buffer.from('READY').toString('base64')}`]);
  } finally {
    await s.close();
  }
});

test('a full opening builds the controls once and echoes nothing', async () => {
  const s = await openPage(browser);
  try {
    await s.clearPosted();
    await s.feedOpening();
    const state = await s.page.evaluate(() => ({
      controls: controls.map((c) => `${c.getDomElement().id}:${c.getParamIdx()}`).sort(),
      parameters: parameters.length,
      ready: setupReady,
    }));
    assert.deepEqual(state.controls, [
      'fader-ambience:54', 'fader-correction:57', 'headphone-correction-on-off:50', 'knob-lst-pos:56',
      'knob-spk-pos:55', 'room-simulation-on-off:52', 'room-simulation-type-select:53', 'room-size-select:58',
    ]);
    assert.equal(state.ready, true);
    // One list on navigation and one on JSREADY: descriptions are kept each time.
    assert.equal(state.parameters, 2 * 59);
    assert.deepEqual((await s.posted()).filter((m) => m.msg !== 'SAMFUI'), []);
    assert.deepEqual(s.pageErrors, []);
  } finally {
    await s.close();
  }
});

test('what arrives before the parameter list waits and replays in order', async () => {
  const s = await openPage(browser);
  try {
    await s.page.evaluate(() => {
      window.__seen = [];
      document.getElementById('room-size-select').addEventListener('change', (e) =>
        window.__seen.push(`change ${e.target.value}`));
      window.addEventListener('ArbitraryMessage', (e) => window.__seen.push(`message ${e.detail.tag}`));
    });
    const presets = JSON.stringify({ presets: ['Studio'], selected: '', default: '' });
    await s.feed([spvfdScript(58, 1), samfdScript(13, presets)]);
    assert.deepEqual(await s.page.evaluate(() => [window.__seen, controls.length, paramQueue.length,
      eventQueue.length]), [[], 0, 1, 1]);

    await s.feed([parameterListScript()]);
    assert.deepEqual(await s.page.evaluate(() => window.__seen), ['change 2', 'message 13', 'message -1']);
    assert.equal(await s.page.evaluate(() => GetControlById('room-size-select').getValue()), 1);

    // A second list: no new controls, descriptions applied again.
    await s.feed([parameterListScript()]);
    assert.deepEqual(await s.page.evaluate(() => [controls.length, parameters.length]), [8, 118]);

    // A value for a parameter no control binds changes nothing.
    const before = await s.page.evaluate(() => controls.map((c) => c.getValue()));
    await s.feed([spvfdScript(0, 0.5), spvfdScript(51, 0.25)]);
    assert.deepEqual(await s.page.evaluate(() => controls.map((c) => c.getValue())), before);
    assert.deepEqual((await s.posted()).filter((m) => m.msg === 'SPVFUI'), []);
    assert.deepEqual(s.pageErrors, []);
  } finally {
    await s.close();
  }
});

test('a right click on a control asks the plug-in, elsewhere the browser', async () => {
  const s = await openPage(browser);
  try {
    await s.feedOpening();
    await s.clearPosted();
    await s.page.evaluate(() => {
      window.__prevented = [];
      window.addEventListener('contextmenu', (e) => window.__prevented.push(e.defaultPrevented));
    });
    const fader = await s.page.locator('#fader-correction').boundingBox();
    const x = fader.x + fader.width / 2;
    const y = fader.y + fader.height / 2;
    await s.page.mouse.click(x, y, { button: 'right' });
    // The room section's "Room Size" list.
    await s.page.click('#headingRoom .accordion-button');
    await s.page.locator('#room-size-select').waitFor({ state: 'visible' });
    await s.page.waitForFunction(() => !document.querySelector('#collapseRoom.collapsing'));
    const size = await s.page.locator('#room-size-select').boundingBox();
    await s.page.mouse.click(size.x + 5, size.y + 5, { button: 'right' });
    // Empty space in the footer.
    const footer = await s.page.locator('footer').boundingBox();
    await s.page.mouse.click(footer.x + footer.width / 2, footer.y + 4, { button: 'right' });

    const menus = await s.postedOf('CTXMFUI');
    assert.deepEqual(menus.map((m) => [m.paramIdx, m.dpr, m.ctrlTag]), [[57, 1, -1], [58, 1, -1]]);
    assert.ok(Math.abs(menus[0].x - x) < 1 && Math.abs(menus[0].y - y) < 1, JSON.stringify(menus[0]));
    assert.deepEqual(await s.page.evaluate(() => window.__prevented), [true, true, false]);
  } finally {
    await s.close();
  }
});

test('texts travel as UTF-8 both ways', async () => {
  const s = await openPage(browser);
  try {
    await s.clearPosted();
    const name = 'Café ☕ <b>x</b>';
    await s.page.evaluate((n) => SAMFUI(10, -1, n), name);
    const [m] = await s.postedOf('SAMFUI', 10);
    assert.equal(m.text, name);
    assert.equal(m.data, Buffer.from(name, 'utf8').toString('base64'));

    // A multi-byte character cut between two pieces of the headphone list.
    const decoded = await s.page.evaluate((b64) => base64ToText(b64), Buffer.from(name).toString('base64'));
    assert.equal(decoded, name);
    const bytes = Buffer.from(name, 'utf8');
    const cut = bytes.indexOf(0xe2) + 1;
    const joined = await s.page.evaluate(([a, b]) => byteStringToText(base64ToByteString(a) + base64ToByteString(b)),
      [bytes.subarray(0, cut).toString('base64'), bytes.subarray(cut).toString('base64')]);
    assert.equal(joined, name);
  } finally {
    await s.close();
  }
});

test('stand-ins for older web views', async () => {
  const s = await openPage(browser);
  try {
    const r = await s.page.evaluate(async () => {
      delete Object.entries;
      delete Object.values;
      delete Array.prototype.includes;
      delete Array.prototype.flat;
      delete Array.prototype.flatMap;
      (0, eval)(document.scripts[0].textContent);
      const nested = [1, [2, [3, [4]]]];
      const lists = [Object.entries({ a: 1, b: 2 }), Object.values({ a: 1, b: 2 }),
        [1, 2, 3].includes(2), [1, 2, 3].includes(1, -2), [1, 2, 3].includes('2'),
        nested.flat(), nested.flat(2), [1, 2].flatMap((x) => [x, x * 10])];

      const bridge = [...document.scripts].map((e) => e.textContent).find((t) => t.includes('ResizeObserver stand-by'));
      const standBy = bridge.slice(bridge.indexOf('// --- ResizeObserver stand-by'), bridge.indexOf('// --- Page state'));
      delete window.ResizeObserver;
      (0, eval)(standBy);
      const box = (w, h) => {
        const e = document.createElement('div');
        e.style.width = `${w}px`;
        e.style.height = `${h}px`;
        return document.body.appendChild(e);
      };
      const el = box(10, 20);
      const other = box(60, 5);
      const seen = [];
      let wanted = null;
      const ro = new ResizeObserver((entries) => entries.forEach((e) => {
        seen.push(`${e.contentRect.width}x${e.contentRect.height}`);
        if (wanted && seen.includes(wanted.size)) wanted.done();
      }));
      // Resolves when the stand-by has reported `size`: it polls on its own.
      const reported = (size) => new Promise((done) => { wanted = { size, done }; });
      ro.observe(el);
      el.style.width = '30px';
      await reported('30x20');
      // No longer observed: its change is not reported, while a poll reports the other element's.
      ro.observe(other);
      ro.unobserve(el);
      el.style.width = '50px';
      other.style.width = '70px';
      await reported('70x5');
      ro.unobserve(other);
      return { lists, seen, timer: ro._timer };
    });
    assert.deepEqual(r.lists, [[['a', 1], ['b', 2]], [1, 2], true, false, false,
      [1, 2, [3, [4]]], [1, 2, 3, [4]], [1, 10, 2, 20]]);
    assert.deepEqual(r.seen, ['10x20', '30x20', '60x5', '70x5']);
    assert.equal(r.timer, null);
  } finally {
    await s.close();
  }
});
