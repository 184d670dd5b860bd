// The controls as a user meets them, in Chromium, after a full opening of
// the plug-in (real parameter list and values):
// - conversions between plain and normalized values for every display type;
// - a fader drag moves by (pixels / height) x 0.5 / 0.5, measured on the
//   element; a movement under a quarter step is not applied;
// - a knob drag moves by (pixels / height) x 0.5 / 2, with Shift held four
//   times less; Shift held with key repeats and released leaves the gearing;
// - while dragging, at most one SPVFUI per animation frame;
// - a value from the plug-in for a control being dragged is not applied;
// - the wheel moves a fader by -(delta / 100) x 0.05 / gearing;
// - Enter in a value field, and leaving it, set the typed value; a decimal comma is a decimal point; Escape
//   puts the shown value back and posts nothing; the value posted is the one the field shows; arrow keys step,
//   within the range;
// - typed forms (a table, per unit of the field's parameter: Hz, dB, %, none): "2k", "12 kHz", "-3 dB", "−4" (the
//   minus sign U+2212), "30 %" read as meant; text that is no number, a frequency of "8.000" or "1,000" and a value
//   beyond the range are marked red with what came of them as the tooltip (nothing posted, or the range's end);
//   the mark stays until the field is typed in, left, or shows another value, and Escape takes it away;
// - a knob's dot never covers its label, at any value;
// - a double click sets the default;
// - a section switch toggles its parameter and greys its section without
//   opening or closing it;
// - the selection lists post plain values as normalized ones.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { addBandFaders, launchBrowser, openPage, spvfdScript } from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

async function openFed(options) {
  const s = await openPage(browser, options);
  await s.feedOpening();
  await s.clearPosted();
  return s;
}

async function nextFrames(s, n = 2) {
  for (let i = 0; i < n; ++i) await s.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
}

async function openRoomSection(s) {
  await s.page.click('#headingRoom .accordion-button');
  await s.page.waitForFunction(() =>
    document.querySelector('#collapseRoom.show') && !document.querySelector('.collapsing'));
}

// Presses the middle of `selector`, moves by dy in `steps` moves, releases.
async function drag(s, selector, dy, steps = 10) {
  const box = await s.page.locator(selector).boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await s.page.mouse.move(x, y);
  await s.page.mouse.down();
  await s.page.mouse.move(x, y + dy, { steps });
  await s.page.mouse.up();
  await nextFrames(s);
}

async function lastValue(s, index) {
  const posted = (await s.postedOf('SPVFUI')).filter((m) => m.paramIdx === index);
  return posted.length ? posted[posted.length - 1].value : undefined;
}

const near = (actual, expected, what, tolerance = 1e-9) =>
  assert.ok(Math.abs(actual - expected) < tolerance, `${what}: ${actual} != ${expected}`);

test('plain and normalized values by display type', async () => {
  const s = await openPage(browser);
  try {
    const rows = await s.page.evaluate(() => {
      const el = document.createElement('div');
      el.id = 'probe';
      document.body.appendChild(el);
      const c = new iControl('probe', { id: 0, min: 10, max: 1000, default: 10, step: 1, displayType: 0 });
      const out = [];
      for (const type of [0, 1, 3, 4, 5, 6]) {
        c._displayType = type;
        out.push([type, c.fromNormalized(0.25), c.toNormalized(c.fromNormalized(0.25))]);
      }
      c._displayType = 2;
      out.push([2, c.fromNormalized(0.25), c.toNormalized(500)]);
      return out;
    });
    const r = 990;
    const expected = {
      0: 10 + r * 0.25,
      1: Math.exp(Math.log(10) + 0.25 * Math.log(100)),
      3: 10 + Math.sqrt(0.25) * r,
      4: 10 + 0.0625 * r,
      5: 10 + Math.pow(0.25, 0.3) * r,
      6: 10 + Math.pow(0.25, 3) * r,
    };
    for (const [type, plain, back] of rows) {
      if (type === 2) {
        assert.ok(Number.isNaN(plain) && Number.isNaN(back), 'display type 2 converts nothing');
        continue;
      }
      near(plain, expected[type], `type ${type} plain`);
      near(back, 0.25, `type ${type} round trip`);
    }
  } finally {
    await s.close();
  }
});

test('fader drag: gearing, threshold, one post per frame', async () => {
  const s = await openFed({ viewport: { width: 1600, height: 1200 } });
  try {
    const h = await s.page.evaluate(() => document.getElementById('fader-correction').offsetHeight);
    assert.ok(h > 400, `fader height ${h}`);
    // One pixel is less than a quarter of one percent on a fader this tall.
    await s.feed([spvfdScript(57, 0.5)]);
    await drag(s, '#fader-correction', 1, 1);
    assert.equal(await s.page.evaluate(() => GetControlById('fader-correction').getValue()), 0.5);
    for (const m of await s.postedOf('SPVFUI')) assert.equal(m.value, 0.5);

    await s.clearPosted();
    await s.page.evaluate(() => {
      window.__frames = 0;
      const tick = () => { window.__frames += 1; requestAnimationFrame(tick); };
      requestAnimationFrame(tick);
    });
    await drag(s, '#fader-correction', 90, 30);
    const frames = await s.page.evaluate(() => window.__frames);
    near(await lastValue(s, 57), 0.5 - 90 / h, 'value after a 90 px drag down');
    const posts = (await s.postedOf('SPVFUI')).length;
    assert.ok(posts >= 1 && posts <= frames + 1, `${posts} posts in ${frames} frames`);
    // The value field shows the plain value to the step.
    assert.equal(await s.page.inputValue('#fader-correction-val'), String(Math.round(100 * (0.5 - 90 / h))));
    // The cursor sits value x (height - cursor height) above the bottom.
    const [bottom, travel] = await s.page.evaluate(() => {
      const f = document.getElementById('fader-correction');
      const c = f.querySelector('.cursor');
      return [parseFloat(c.style.bottom), f.clientHeight - c.offsetHeight];
    });
    near(bottom, (0.5 - 90 / h) * travel, 'cursor position', 0.01);

    // The wheel: 100 units down lower the fader by 0.05 / 0.5 = 0.1.
    await s.feed([spvfdScript(57, 0.5)]);
    await s.clearPosted();
    const box = await s.page.locator('#fader-correction').boundingBox();
    await s.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await s.page.mouse.wheel(0, 100);
    await s.page.waitForFunction(() => GetControlById('fader-correction').getValue() !== 0.5);
    near(await lastValue(s, 57), 0.4, 'wheel');
  } finally {
    await s.close();
  }
});

test('knob drag: gearing, Shift, held Shift, a value from the plug-in while dragging', async () => {
  const s = await openFed({ viewport: { width: 1600, height: 1200 } });
  try {
    await openRoomSection(s);
    const h = await s.page.evaluate(() => document.getElementById('knob-spk-pos').offsetHeight);
    const start = await s.page.evaluate(() => GetControlById('knob-spk-pos').getValue());
    near(start, 0.1, 'speaker distance from the plug-in');

    await drag(s, '#knob-spk-pos', -60);
    near(await lastValue(s, 55), start + 60 / h * 0.5 / 2, 'plain drag');

    await s.clearPosted();
    await s.page.keyboard.down('Shift');
    await drag(s, '#knob-spk-pos', -60);
    await s.page.keyboard.up('Shift');
    near(await lastValue(s, 55), start + 60 / h * 0.25 + 60 / h * 0.0625, 'drag with Shift');

    // Shift held down with key repeats, then released: the gearing is back.
    for (let i = 0; i < 20; ++i) await s.page.keyboard.down('Shift');
    await s.page.keyboard.up('Shift');
    assert.equal(await s.page.evaluate(() => GetControlById('knob-spk-pos')._gearing), 2);

    // The plug-in's value does not move a knob under the user's drag.
    await s.clearPosted();
    const box = await s.page.locator('#knob-lst-pos').boundingBox();
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    await s.page.mouse.move(x, y);
    await s.page.mouse.down();
    await s.page.mouse.move(x, y - 20, { steps: 4 });
    await nextFrames(s);
    const dragged = await s.page.evaluate(() => GetControlById('knob-lst-pos').getValue());
    await s.feed([spvfdScript(56, 0.9)]);
    assert.equal(await s.page.evaluate(() => GetControlById('knob-lst-pos').getValue()), dragged);
    await s.page.mouse.up();
    await s.feed([spvfdScript(56, 0.9)]);
    assert.equal(await s.page.evaluate(() => GetControlById('knob-lst-pos').getValue()), 0.9);
    const rotation = await s.page.evaluate(() =>
      document.querySelector('#knob-lst-pos .rotator').style.transform);
    assert.equal(rotation, `rotate(${-135 + 270 * 0.9}deg)`);
    // Only the drag posted; the plug-in's values came back as nothing.
    for (const m of await s.postedOf('SPVFUI')) assert.notEqual(m.value, 0.9);
  } finally {
    await s.close();
  }
});

// Types `text` into a value field (clicking it selects what it shows) and ends with `key`.
async function typeInField(s, id, text, key) {
  await s.page.click(`#${id}`);
  await s.page.keyboard.type(text);
  await s.page.keyboard.press(key);
}

test('value fields: a decimal comma, Escape, and the value shown is the value posted', async () => {
  const s = await openFed();
  try {
    // "44,5" is 44.5, shown and posted as the field's whole percent: 45 %, not 445 (held to 100 %).
    await typeInField(s, 'fader-correction-val', '44,5', 'Enter');
    assert.equal(await lastValue(s, 57), 0.45);
    assert.equal(await s.page.inputValue('#fader-correction-val'), '45');
    await openRoomSection(s);
    // "33.7" posts the 34 % the field shows.
    await s.clearPosted();
    await typeInField(s, 'knob-spk-pos-val', '33.7', 'Enter');
    assert.equal(await lastValue(s, 55), 0.34);
    assert.equal(await s.page.inputValue('#knob-spk-pos-val'), '34');
    // Escape puts the shown value back; leaving the field afterwards posts nothing.
    await s.feed([spvfdScript(54, 0.5)]);
    await s.clearPosted();
    await typeInField(s, 'fader-ambience-val', '12', 'Escape');
    assert.equal(await s.page.inputValue('#fader-ambience-val'), '50');
    await s.page.click('#fader-ambience-val');
    await s.page.click('#room-area');
    assert.deepEqual(await s.postedOf('SPVFUI'), []);
    assert.equal(await s.page.inputValue('#fader-ambience-val'), '50');
    // Arrow keys step by what the field shows, taken on Enter.
    await s.page.click('#fader-ambience-val');
    await s.page.keyboard.press('ArrowUp');
    await s.page.keyboard.press('ArrowUp');
    await s.page.keyboard.press('Enter');
    assert.equal(await lastValue(s, 54), 0.52);
    // ... and never past the ends of the range.
    await s.feed([spvfdScript(54, 0)]);
    await s.page.click('#fader-ambience-val');
    await s.page.keyboard.press('ArrowDown');
    assert.equal(await s.page.inputValue('#fader-ambience-val'), '0');
    await s.page.keyboard.press('Escape');
    assert.deepEqual(s.pageErrors, []);
  } finally {
    await s.close();
  }
});

// Replaces the text of a value field with `text` as typing does, and ends with `key`. (A click selects the text
// only when the field had no selection left from before.)
async function fillField(s, id, text, key) {
  await s.page.fill(`#${id}`, text);
  await s.page.press(`#${id}`, key);
}

// The plug-in sets the control `id` to the plain value `plain`.
function feedPlain(s, id, plain) {
  return s.page.evaluate(([i, v]) => {
    const c = GetControlById(i);
    SPVFD(c.getParamIdx(), c.toNormalized(v));
  }, [id, plain]);
}

// What a value field shows and its mark's tooltip (null when it is not marked); the plain values its control posted.
async function fieldAfter(s, id) {
  const [value, title, marked, said] = await s.page.evaluate((i) => {
    const f = document.getElementById(`${i}-val`);
    return [f.value, f.title, f.classList.contains('is-invalid'), f.getAttribute('aria-invalid') === 'true'];
  }, id);
  assert.equal(said, marked, `${id}: aria-invalid as the red mark`);
  assert.equal(!!title, marked, `${id}: a tooltip with the mark, none without`);
  const shown = [value, marked ? title : null];
  const posted = (await s.postedOf('SPVFUI')).map((m) => [m.paramIdx, m.value]);
  const plain = await s.page.evaluate(([i, list]) => {
    const c = GetControlById(i);
    return list.map(([index, value]) => (index === c.getParamIdx() ? c.fromNormalized(value) : `parameter ${index}`));
  }, [id, posted]);
  return { shown, plain };
}

// The value fields' kinds, by their parameter's unit, each with the value the plug-in sets before a case.
const kFieldKinds = {
  'band-freq': ['Eq Freq 0', 1000], 'band-gain': ['Eq Gain 0', 0], 'band-q': ['Eq Q 0', 1],
  'band-preamp': ['Headphone gain', 0], 'fader-correction': [null, 50],
};
// Typed forms and what comes of them: [control, typed, plain value posted (null: nothing), the field shows, its
// tooltip when it is marked].
const kValueFieldForms = [
  ['band-freq', '2k', 2000, '2000'], ['band-freq', '2K', 2000, '2000'], ['band-freq', '12 kHz', 12000, '12000'],
  ['band-freq', '2,5k', 2500, '2500'], ['band-freq', '1.5 KHZ', 1500, '1500'], ['band-freq', '250 Hz', 250, '250'],
  ['band-freq', '+4k', 4000, '4000'], ['band-freq', '105,5', 106, '106'], ['band-freq', '1,25k', 1250, '1250'],
  ['band-freq', '30k', 20000, '20000', '"30k" is held to the range 20 to 20000 Hz: 20000 is sent'],
  ['band-freq', '0', 20, '20', '"0" is held to the range 20 to 20000 Hz: 20 is sent'],
  ['band-freq', '\u22122k', 20, '20', '"\u22122k" is held to the range 20 to 20000 Hz: 20 is sent'],
  ['band-freq', '8.000', null, '1000', '"8.000" may mean 8 or 8000 Hz: the value stays 1000'],
  ['band-freq', '1,000', null, '1000', '"1,000" may mean 1 or 1000 Hz: the value stays 1000'],
  ['band-freq', '4kk', null, '1000', '"4kk" is no number: the value stays 1000'],
  ['band-freq', '3 dB', null, '1000', '"3 dB" is no number: the value stays 1000'],
  ['band-freq', '50 %', null, '1000', '"50 %" is no number: the value stays 1000'],
  ['band-freq', '', null, '1000', 'Empty: the value stays 1000'],
  ['band-gain', '-3 dB', -3, '-3'], ['band-gain', '+2.5dB', 2.5, '2.5'], ['band-gain', '\u22124', -4, '-4'],
  ['band-gain', '\u22124 dB', -4, '-4'], ['band-gain', '2,5 DB', 2.5, '2.5'], ['band-gain', '1.000', 1, '1'],
  ['band-gain', '1.04', 1, '1'],
  ['band-gain', '25 dB', 20, '20', '"25 dB" is held to the range -20 to 20 dB: 20 is sent'],
  ['band-gain', '\u20133', null, '0', '"\u20133" is no number: the value stays 0'],
  ['band-gain', '2k', null, '0', '"2k" is no number: the value stays 0'],
  ['band-gain', '3 Hz', null, '0', '"3 Hz" is no number: the value stays 0'],
  ['band-preamp', '\u22126.3 dB', -6.3, '-6.3'],
  ['band-preamp', '-30', -20, '-20', '"-30" is held to the range -20 to 20 dB: -20 is sent'],
  ['band-q', '0,707', 0.7, '0.7'], ['band-q', '+2', 2, '2'],
  ['band-q', '9', 8, '8', '"9" is held to the range 0.1 to 8: 8 is sent'],
  ['band-q', '0', 0.1, '0.1', '"0" is held to the range 0.1 to 8: 0.1 is sent'],
  ['band-q', 'Q 2', null, '1', '"Q 2" is no number: the value stays 1'],
  ['band-q', '2 dB', null, '1', '"2 dB" is no number: the value stays 1'],
  ['fader-correction', '30 %', 30, '30'], ['fader-correction', '30%', 30, '30'], ['fader-correction', '8.000', 8, '8'],
  ['fader-correction', '44,5', 45, '45'],
  ['fader-correction', '\u22124', 0, '0', '"\u22124" is held to the range 0 to 100 %: 0 is sent'],
  ['fader-correction', '250', 100, '100', '"250" is held to the range 0 to 100 %: 100 is sent'],
  ['fader-correction', '2k', null, '50', '"2k" is no number: the value stays 50'],
  ['fader-correction', '30 dB', null, '50', '"30 dB" is no number: the value stays 50'],
  ['fader-correction', '   ', null, '50', 'Empty: the value stays 50'],
];

test('value fields: typed forms read by their parameter\'s unit; no number, ambiguous or held is marked', async () => {
  const s = await openFed();
  try {
    const bands = Object.entries(kFieldKinds).filter(([, [name]]) => name);
    await addBandFaders(s.page, bands.map(([id, [name]]) => [id, name]));
    for (const [id, typed, posted, shows, said] of kValueFieldForms) {
      await feedPlain(s, id, kFieldKinds[id][1]);
      await s.clearPosted();
      await fillField(s, `${id}-val`, typed, 'Enter');
      const { shown, plain } = await fieldAfter(s, id);
      const what = `${id} "${typed}"`;
      assert.deepEqual(shown, [shows, said ?? null], what);
      if (posted === null) assert.deepEqual(plain, [], what);
      else {
        assert.equal(plain.length, 1, what);
        near(plain[0], posted, what, 1e-6);
      }
    }
    assert.deepEqual(s.pageErrors, []);
  } finally {
    await s.close();
  }
});

test('value field marks: kept until typed in, left or another value shown; Escape takes them away', async () => {
  const s = await openFed();
  try {
    const mark = async (id = 'fader-correction') => (await fieldAfter(s, id)).shown;
    await s.feed([spvfdScript(57, 0.5)]);
    await s.clearPosted();
    // No number: nothing posted, the mark stays once the field is left by Enter...
    await typeInField(s, 'fader-correction-val', 'Q 2', 'Enter');
    assert.deepEqual(await mark(), ['50', '"Q 2" is no number: the value stays 50']);
    assert.equal(await s.page.evaluate(() => document.activeElement.id), '');
    await s.screenshot('value-field-marked');
    // ... and goes when the field is entered and left again, still posting nothing.
    await s.page.click('#fader-correction-val');
    assert.deepEqual(await mark(), ['50', '"Q 2" is no number: the value stays 50']);
    await s.page.click('#chart-container');
    assert.deepEqual(await mark(), ['50', null]);
    assert.deepEqual(await s.postedOf('SPVFUI'), []);

    // Held: the range's end is posted; the plug-in's echo of it keeps the mark, another value takes it away.
    await fillField(s, 'fader-correction-val', '\u22124', 'Enter');
    assert.deepEqual((await s.postedOf('SPVFUI')).map((m) => [m.paramIdx, m.value]), [[57, 0]]);
    await s.feed([spvfdScript(57, 0)]);
    assert.deepEqual(await mark(), ['0', '"\u22124" is held to the range 0 to 100 %: 0 is sent']);
    await s.feed([spvfdScript(57, 0.42)]);
    assert.deepEqual(await mark(), ['42', null]);

    // Typing takes the mark away at once; Escape puts the shown value back, posts nothing, leaves no mark.
    await s.clearPosted();
    await fillField(s, 'fader-correction-val', '2k', 'Enter');
    assert.deepEqual(await mark(), ['42', '"2k" is no number: the value stays 42']);
    await s.page.click('#fader-correction-val');
    await s.page.keyboard.type('3');
    assert.equal((await mark())[1], null);
    await s.page.keyboard.type('k');
    await s.page.keyboard.press('Escape');
    assert.deepEqual(await mark(), ['42', null]);
    await fillField(s, 'fader-correction-val', 'x', 'Escape');
    assert.deepEqual(await mark(), ['42', null]);
    // Escape in a marked field takes the mark away.
    await fillField(s, 'fader-correction-val', '', 'Enter');
    assert.deepEqual(await mark(), ['42', 'Empty: the value stays 42']);
    await s.page.focus('#fader-correction-val');
    await s.page.keyboard.press('Escape');
    assert.deepEqual(await mark(), ['42', null]);
    assert.deepEqual(await s.postedOf('SPVFUI'), []);

    // The arrow keys step the number the text stands for, units and all, or the shown value where it holds none.
    await s.page.fill('#fader-correction-val', '30 %');
    await s.page.keyboard.press('ArrowUp');
    assert.equal(await s.page.inputValue('#fader-correction-val'), '31');
    await s.page.keyboard.press('Escape');
    await s.page.click('#fader-correction-val');
    await s.page.keyboard.type('Q');
    await s.page.keyboard.press('ArrowDown');
    await s.page.keyboard.press('Enter');
    assert.deepEqual((await s.postedOf('SPVFUI')).map((m) => [m.paramIdx, m.value]), [[57, 0.41]]);
    assert.deepEqual(await mark(), ['41', null]);
    assert.deepEqual(s.pageErrors, []);
  } finally {
    await s.close();
  }
});

test('knobs: the dot never covers the label, 0 to 100 %, at 800 and 1600 pixels', async () => {
  const s = await openFed();
  try {
    await openRoomSection(s);
    for (const viewport of [{ width: 800, height: 600 }, { width: 1600, height: 1200 }]) {
      await s.page.setViewportSize(viewport);
      // The dot's circle against the label's text box, at each whole percent set by the plug-in.
      const covered = await s.page.evaluate(() => {
        const out = [];
        for (const [id, index] of [['knob-spk-pos', 55], ['knob-lst-pos', 56]]) {
          const knob = document.getElementById(id);
          const text = document.createRange();
          text.selectNodeContents(knob.querySelector('.knob-label'));
          const label = text.getBoundingClientRect();
          for (let percent = 0; percent <= 100; ++percent) {
            SPVFD(index, percent / 100);
            const dot = knob.querySelector('.dot').getBoundingClientRect();
            const cx = dot.left + dot.width / 2;
            const cy = dot.top + dot.height / 2;
            const dx = Math.max(label.left - cx, 0, cx - label.right);
            const dy = Math.max(label.top - cy, 0, cy - label.bottom);
            if (Math.hypot(dx, dy) < dot.width / 2) out.push(`${id} ${percent} %`);
          }
        }
        return out;
      });
      assert.deepEqual(covered, [], `${viewport.width}x${viewport.height}`);
    }
  } finally {
    await s.close();
  }
});

test('value fields, double click, touch', async () => {
  const s = await openFed({ viewport: { width: 1600, height: 1200 } });
  try {
    await openRoomSection(s);
    await s.page.click('#knob-spk-pos-val');
    await s.page.keyboard.type('30');
    await s.page.keyboard.press('Enter');
    assert.equal(await lastValue(s, 55), 0.3);
    assert.equal(await s.page.evaluate(() => document.activeElement.id), '');

    // Leaving the field takes the value too; out of range is held to the range.
    await s.feed([spvfdScript(54, 0.5)]);
    await s.page.click('#fader-ambience-val');
    await s.page.keyboard.type('250');
    await s.page.click('#room-area');
    assert.equal(await lastValue(s, 54), 1);
    assert.equal(await s.page.inputValue('#fader-ambience-val'), '100');

    // A field left without typing changes nothing, though it shows 33.
    await s.feed([spvfdScript(54, 0.334)]);
    await s.clearPosted();
    await s.page.click('#fader-ambience-val');
    await s.page.click('#room-area');
    assert.equal(await s.page.inputValue('#fader-ambience-val'), '33');
    assert.deepEqual(await s.postedOf('SPVFUI'), []);

    await s.feed([spvfdScript(54, 0.5)]);
    await s.clearPosted();
    await s.page.dblclick('#fader-ambience');
    await nextFrames(s);
    assert.equal(await lastValue(s, 54), 1, 'a double click posts the default, 100 %');

    // Touch drags the knob as the mouse does (a CDP touch sequence).
    await s.clearPosted();
    const h = await s.page.evaluate(() => document.getElementById('knob-lst-pos').offsetHeight);
    const start = await s.page.evaluate(() => GetControlById('knob-lst-pos').getValue());
    const box = await s.page.locator('#knob-lst-pos').boundingBox();
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    const cdp = await s.context.newCDPSession(s.page);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
    for (let i = 1; i <= 4; ++i) {
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x, y: y - 10 * i }] });
    }
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await nextFrames(s);
    near(await lastValue(s, 56), start + 40 / h * 0.25, 'touch drag');
  } finally {
    await s.close();
  }
});

test('section switches and selection lists', async () => {
  const s = await openFed();
  try {
    const greyed = () => s.page.evaluate(() =>
      document.querySelector('#collapseRoom .accordion-body').classList.contains('section-disabled'));
    assert.equal(await greyed(), false);
    await s.page.click('#room-simulation-on-off');
    assert.deepEqual((await s.postedOf('SPVFUI')).map((m) => [m.paramIdx, m.value]), [[52, 0]]);
    assert.equal(await greyed(), true);
    // The switch neither opened nor closed a section.
    assert.deepEqual(await s.page.evaluate(() => [
      document.getElementById('collapseRoom').classList.contains('show'),
      document.getElementById('collapseHeadphones').classList.contains('show'),
    ]), [false, true]);
    // The plug-in switching it back on ungreys it, and posts nothing.
    await s.clearPosted();
    await s.feed([spvfdScript(52, 1)]);
    assert.equal(await greyed(), false);
    assert.equal(await s.page.isChecked('#room-simulation-on-off'), true);

    // The headphone switch greys the headphone section.
    await s.page.click('#headphone-correction-on-off');
    assert.equal(await s.page.evaluate(() =>
      document.querySelector('#collapseHeadphones .accordion-body').classList.contains('section-disabled')), true);

    await s.page.click('#headingRoom .accordion-button');
    await s.page.waitForFunction(() => !document.querySelector('.collapsing'));
    // Clicking the open section's header does nothing: once the page has had the click, no section moves.
    const clicked = s.page.evaluate(() => new Promise((done) =>
      document.addEventListener('click', () => requestAnimationFrame(() => done()), { once: true })));
    await s.page.click('#headingRoom .accordion-button', { force: true });
    await clicked;
    assert.deepEqual(await s.page.evaluate(() => [document.getElementById('collapseRoom').classList.contains('show'),
      document.querySelectorAll('.collapsing').length]), [true, 0]);

    await s.clearPosted();
    await s.page.selectOption('#room-size-select', '2');
    await s.page.selectOption('#room-simulation-type-select', '1');
    assert.deepEqual((await s.postedOf('SPVFUI')).map((m) => [m.paramIdx, m.value]), [[58, 1], [53, 1]]);
    await s.clearPosted();
    await s.feed([spvfdScript(58, 0.5)]);
    assert.equal(await s.page.inputValue('#room-size-select'), '1');
    assert.deepEqual(await s.postedOf('SPVFUI'), []);
  } finally {
    await s.close();
  }
});
