// What the page shows can be read and reached, light and dark, in Chromium after a full opening:
// - every list of every dialog shows its whole text, for each of its options, at 800 x 600 and 1600 x 1200
//   (the text's width in the list's font against the list's inner width);
// - contrast by the WCAG formula from the computed styles: every text at least 4.5:1 and every part of a control
//   (borders, the fader's groove and cursor, the knob's dot, switch thumbs, list arrows, close crosses, the resize
//   corner) at least 3:1 against what lies behind it, in both sections and every dialog (the custom headphone
//   dialog with its messages shown and its name field marked);
// - the keyboard: the headphone and speaker fields open their dialog with Enter, Space and ArrowDown, a headphone
//   is chosen with the keyboard alone, and every element Tab reaches shows a focus ring of at least 3:1.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openPage, dialogShown, dialogHidden, colourTools } from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const kModes = ['light', 'dark'];
const kDialogs = ['headphonesModal', 'speakersModal', 'aboutModal', 'saveRoomPresetModal', 'customHeadphoneModal'];

async function openFed(mode, viewport = { width: 800, height: 600 }) {
  const s = await openPage(browser, { colorScheme: mode, viewport });
  await s.feedOpening();
  await s.page.evaluate(async () => { await document.fonts.ready; });
  await s.page.evaluate(colourTools);
  return s;
}

async function openRoomSection(page) {
  await page.click('#headingRoom .accordion-button');
  await page.waitForFunction(() => document.querySelector('#collapseRoom.show') && !document.querySelector('.collapsing'));
}

// The dialogs without their fade: the same look once shown, shown and hidden at once.
function withoutFades(page) {
  return page.evaluate(() => document.querySelectorAll('.modal.fade').forEach((m) => m.classList.remove('fade')));
}

async function showDialog(page, id) {
  await page.evaluate((i) => dialogOf(document.getElementById(i)).show(), id);
  await dialogShown(page, id);
}

async function hideDialog(page, id) {
  await page.evaluate((i) => dialogOf(document.getElementById(i)).hide(), id);
  await dialogHidden(page, id);
}

test('every list of every dialog shows its whole text, 800 x 600 and 1600 x 1200, light and dark', async () => {
  const s = await openFed('light');
  try {
    await withoutFades(s.page);
    for (const viewport of [{ width: 800, height: 600 }, { width: 1600, height: 1200 }]) {
      await s.page.setViewportSize(viewport);
      for (const mode of kModes) {
        await s.page.evaluate((m) => handleUIModeChange(m === 'dark' ? 2 : 1), mode);
        for (const id of kDialogs) {
          await showDialog(s.page, id);
          const cut = await s.page.evaluate((dialogId) => {
            const out = [];
            const canvas = document.createElement('canvas').getContext('2d');
            for (const list of document.querySelectorAll(`#${dialogId} select`)) {
              const cs = getComputedStyle(list);
              canvas.font = `${cs.fontStyle} ${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`;
              // The content box as laid out, in fractions of a pixel (clientWidth
              // is rounded to a whole pixel, which can cost a list that fits
              // its longest name exactly up to half a pixel). The browser lays
              // boxes out in 1/64 px; the sum of the paddings in floating point
              // is within that of what it used.
              const inner = list.getBoundingClientRect().width - parseFloat(cs.borderLeftWidth) -
                parseFloat(cs.borderRightWidth) - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight) +
                1 / 64;
              for (const option of list.options) {
                const width = canvas.measureText(option.text).width;
                if (width > inner) out.push(`${list.id || list.className} "${option.text}" ${width.toFixed(2)} > ${inner.toFixed(2)}`);
              }
            }
            return out;
          }, id);
          if (id === 'customHeadphoneModal') await s.screenshot(`lists-${mode}-${viewport.width}x${viewport.height}`);
          assert.deepEqual(cut, [], `${mode} ${viewport.width}x${viewport.height} ${id}`);
          await hideDialog(s.page, id);
        }
      }
    }
    assert.ok(await s.page.$$eval('.eq-type', (l) => l.length) >= 10, 'the filter rows are there');
    assert.deepEqual(s.pageErrors, []);
  } finally {
    await s.close();
  }
});

// Texts below 4.5:1 and control parts below 3:1 inside `root`, each as one line.
function lowContrast(page, root) {
  return page.evaluate((rootSelector) => {
    const { parse, over, behind, ratio, pictureColour, filtered, shown } = window.__vzColour;
    const out = [];
    const name = (el) => `${el.tagName.toLowerCase()}${el.id ? '#' + el.id : ''}.${[...el.classList].join('.')}`;
    const check = (what, el, colour, background, least) => {
      const r = ratio(over(colour, background), background);
      if (!(r >= least)) out.push(`${what} ${name(el)}: ${r.toFixed(2)} < ${least}`);
    };
    const rootEl = document.querySelector(rootSelector);
    for (const el of rootEl.querySelectorAll('*')) {
      if (!shown(el) || el.tagName === 'OPTION') continue;
      const cs = getComputedStyle(el);
      const bg = behind(el);
      // Text: its own text, a field's or list's value, or a field's place-holder.
      const ownText = [...el.childNodes].some((n) => n.nodeType === 3 && n.nodeValue.trim());
      const field = el.matches('input[type=text], select');
      if (ownText || (field && (el.value || el.tagName === 'SELECT'))) check('text', el, parse(cs.color), bg, 4.5);
      if (el.matches('input[type=text]') && !el.value && el.placeholder)
        check('place-holder', el, parse(getComputedStyle(el, '::placeholder').color), bg, 4.5);
      // Control parts: the edge (border or fill) of fields, lists, buttons, switches and knobs against what lies
      // behind them.
      if (el.matches('.form-control, .form-select, .btn, .form-check-input, .knob, .fader .cursor')) {
        const outside = behind(el.parentElement);
        const border = parseFloat(cs.borderTopWidth) >= 1 ? ratio(over(parse(cs.borderTopColor), outside), outside) : 0;
        const fill = ratio(bg, outside);
        if (!(Math.max(border, fill) >= 3)) out.push(`edge ${name(el)}: ${Math.max(border, fill).toFixed(2)} < 3`);
      }
      if (el.matches('.form-select')) check('list arrow', el, pictureColour(cs.backgroundImage), bg, 3);
      if (el.matches('.form-switch .form-check-input')) check('switch thumb', el, pictureColour(cs.backgroundImage), bg, 3);
      if (el.matches('.btn-close')) {
        const cross = filtered(pictureColour(cs.backgroundImage), cs.filter);
        check('close cross', el, [cross[0], cross[1], cross[2], Number(cs.opacity)], bg, 3);
      }
      if (el.matches('.fader .groove, .fader .cursor-line, .knob .dot'))
        check('control part', el, parse(cs.backgroundColor), behind(el.parentElement), 3);
      if (el.id === 'resize-corner') check('resize corner', el, parse(cs.borderBottomColor), behind(el.parentElement), 3);
    }
    return out;
  }, root);
}

test('contrast: texts 4.5:1, control parts 3:1, light and dark, both sections and every dialog', async () => {
  const failures = [];
  for (const mode of kModes) {
    const s = await openFed(mode);
    try {
      await withoutFades(s.page);
      failures.push(...(await lowContrast(s.page, 'body')).map((f) => `${mode} headphones: ${f}`));
      for (const id of kDialogs) {
        await showDialog(s.page, id);
        // The custom headphone dialog with what it can say: a missing name (the field marked) and a note.
        if (id === 'customHeadphoneModal')
          await s.page.evaluate(() => { setCustomNameMissing(true); setCustomImportNote('Filter 11 was left out.'); });
        failures.push(...(await lowContrast(s.page, `#${id}`)).map((f) => `${mode} ${id}: ${f}`));
        await hideDialog(s.page, id);
      }
      await openRoomSection(s.page);
      // The room switch on, so the section is shown as it is used.
      if (!(await s.page.isChecked('#room-simulation-on-off'))) await s.page.click('#room-simulation-on-off');
      failures.push(...(await lowContrast(s.page, 'body')).map((f) => `${mode} room: ${f}`));
      await s.screenshot(`contrast-${mode}-room`);
    } finally {
      await s.close();
    }
  }
  assert.deepEqual(failures, []);
});

// Presses Tab until focus comes back to an element met before (at most `limit` times): each focused element
// with its focus ring's style and contrast against what lies behind it.
async function tabThrough(page, limit = 80) {
  const met = [];
  const pass = Math.random().toString(36).slice(2);
  for (let i = 0; i < limit; ++i) {
    await page.keyboard.press('Tab');
    const facts = await page.evaluate((passId) => {
      const el = document.activeElement;
      if (!el || el === document.body) return null;
      if (el.__vzTabPass === passId) return { again: true };
      el.__vzTabPass = passId;
      const { parse, over, behind, ratio } = window.__vzColour;
      const cs = getComputedStyle(el);
      const ring = parse(cs.outlineColor);
      const outside = behind(el.parentElement);
      return {
        name: `${el.tagName.toLowerCase()}#${el.id}.${[...el.classList].join('.')}`,
        style: cs.outlineStyle,
        width: parseFloat(cs.outlineWidth),
        ratio: ring ? ratio(over(ring, outside), outside) : 0,
      };
    }, pass);
    if (!facts) continue;
    if (facts.again) break;
    met.push(facts);
  }
  return met;
}

// The field `fieldId` opens the dialog `dialogId` with each key a list opens with; Escape closes it.
async function opensWithListKeys(page, fieldId, dialogId) {
  for (const key of ['Enter', ' ', 'ArrowDown']) {
    await page.focus(`#${fieldId}`);
    await page.keyboard.press(key);
    await dialogShown(page, dialogId);
    await page.keyboard.press('Escape');
    await dialogHidden(page, dialogId);
  }
}

test('keyboard: the model fields open with Enter, Space and ArrowDown; a headphone chosen by keyboard', async () => {
  const s = await openFed('light');
  try {
    const { page } = s;
    await opensWithListKeys(page, 'headphones', 'headphonesModal');
    // A headphone by keyboard alone: the field, the brand and model lists, Ok.
    await s.clearPosted();
    await page.focus('#headphones');
    await page.keyboard.press('Enter');
    await dialogShown(page, 'headphonesModal');
    await page.focus('#headphoneBrand');
    await page.keyboard.press('Home');
    await page.keyboard.press('ArrowDown');
    const brand = await page.$eval('#headphoneBrand', (l) => l.options[l.selectedIndex].text);
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'headphoneModalOk');
    await page.keyboard.press('Enter');
    await dialogHidden(page, 'headphonesModal');
    const [sent] = await s.postedOf('SAMFUI', 103);
    const models = await page.evaluate(() => document.headphones.models);
    assert.equal(models[Number(sent.text)].brand, brand);
    assert.equal(await page.inputValue('#headphones'), `${brand} ${models[Number(sent.text)].model}`);

    await openRoomSection(page);
    await opensWithListKeys(page, 'speakers', 'speakersModal');
    assert.deepEqual(s.pageErrors, []);
  } finally {
    await s.close();
  }
});

test('keyboard: every element Tab reaches shows a focus ring of 3:1, light and dark', async () => {
  for (const mode of kModes) {
    const s = await openFed(mode);
    try {
      const { page } = s;
      const met = [...await tabThrough(page)];
      await openRoomSection(page);
      await page.evaluate(() => document.activeElement && document.activeElement.blur());
      met.push(...await tabThrough(page));
      await showDialog(page, 'customHeadphoneModal');
      met.push(...await tabThrough(page));
      await hideDialog(page, 'customHeadphoneModal');
      await s.screenshot(`focus-ring-${mode}`);
      const without = met.filter((m) => m.style === 'none' || !(m.width >= 1) || !(m.ratio >= 3));
      assert.deepEqual(without.map((m) => `${m.name} ${m.style} ${m.width} ${m.ratio.toFixed(2)}`), [], mode);
      for (const id of ['#headphones', '#speakers', '#room-size-select', '#fader-ambience-val', '#saveRoomPresetBtn',
        '#customProfileName', '#saveCustomHeadphoneBtn'])
        assert.ok(met.some((m) => m.name.includes(`${id}.`)), `${mode}: Tab reaches ${id}`);
    } finally {
      await s.close();
    }
  }
});
