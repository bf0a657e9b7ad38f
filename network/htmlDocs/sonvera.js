// The web display: polls the status line, fetches a field's value or label
// when its change counter moves, and offers the remote control of the
// calibration and correction procedures to an approved browser.
'use strict';
(function () {
  const POLL_MS = 500;
  const de = (navigator.language || '').toLowerCase().startsWith('de');
  const T = de ? {
    states: ['Bereit', 'Suche', 'Messung läuft', 'Kalibrierung', 'Testsignal', 'Korrektur'],
    offline: 'Keine Verbindung', refused: 'Zu viele Clients verbunden',
    calibration: 'Kalibrierung', correction: 'Korrekturwerte', search: 'Lautester Ort',
    next: 'Weiter', repeat: 'Wiederholen', cancel: 'Abbrechen', volDown: 'Pegel −', volUp: 'Pegel +',
    noiseOn: 'Rauschen an', noiseOff: 'Rauschen aus', pinkOn: 'Rauschen an', pinkOff: 'Rauschen aus',
    peakReset: 'Peak zurücksetzen', code: 'Code vom Mess-PC eingeben', wrong: 'Falscher Code',
    notApproved: 'Fernsteuerung nicht freigegeben', step: 'Schritt', progress: 'Fortschritt',
    level: 'Pegel', blocks: 'Blöcke'
  } : {
    states: ['Idle', 'Search', 'Measuring', 'Calibration', 'Test signal', 'Correction'],
    offline: 'No connection', refused: 'Too many clients connected',
    calibration: 'Calibration', correction: 'Correction values', search: 'Loudest location',
    next: 'Next', repeat: 'Repeat', cancel: 'Cancel', volDown: 'Level −', volUp: 'Level +',
    noiseOn: 'Noise on', noiseOff: 'Noise off', pinkOn: 'Noise on', pinkOff: 'Noise off',
    peakReset: 'Reset peak', code: 'Type the code shown on the measuring PC', wrong: 'Wrong code',
    notApproved: 'Remote control not approved', step: 'Step', progress: 'Progress',
    level: 'Level', blocks: 'Blocks'
  };
  const STATE_CLASS = ['idle', 'idle', 'measuring', 'calibration', 'signal', 'correction'];
  const $ = (id) => document.getElementById(id);

  const last = { wert: [], label: [], info: null, mode: null, approved: null };

  async function post(cmd) {
    const r = await fetch('/' + cmd, { method: 'POST', cache: 'no-store', credentials: 'same-origin' });
    return { status: r.status, text: await r.text() };
  }

  function setField(i, text) {
    const k = text.indexOf(';');
    const value = k < 0 ? text : text.slice(0, k);
    $('v' + i).textContent = value === '' ? '---' : value;
    $('u' + i).textContent = k < 0 ? '' : text.slice(k + 1);
    showOrHide(i);
  }
  function setLabel(i, text) {
    $('l' + i).textContent = text === '---' ? '' : text;
    showOrHide(i);
  }
  // A field without a label and without a value is not in use.
  function showOrHide(i) {
    const used = $('l' + i).textContent !== '' || $('u' + i).textContent !== '';
    $('f' + i).classList.toggle('empty', !used);
  }
  function setColour(i, state) {
    const f = $('f' + i);
    for (let s = 0; s <= 3; ++s) f.classList.toggle('state-' + s, s === state);
  }

  function button(label, cmd, cls) {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = label;
    if (cls) b.className = cls;
    b.dataset.cmd = cmd;
    b.addEventListener('click', async () => {
      const r = await post(cmd);
      if (r.status === 403) { last.approved = false; showApproval(true); }
    });
    return b;
  }

  function showApproval(show) {
    $('approve').hidden = !show;
    $('buttons').hidden = show;
  }

  function remoteButtons(mode) {
    if (mode === 1) return [[T.pinkOn, 'STARTPINK'], [T.peakReset, 'PEAKRESET']];
    if (mode === 4) return [[T.pinkOff, 'STOPPINK'], [T.peakReset, 'PEAKRESET']];
    if (mode === 3) return [[T.next, 'KALNEXT'], [T.repeat, 'KALREPEAT'], [T.cancel, 'KALCANCEL', 'cancel']];
    if (mode === 5) return [[T.next, 'KORNEXT'], [T.repeat, 'KORREPEAT'], [T.volDown, 'KORVMINUS'],
      [T.volUp, 'KORVPLUS'], [T.noiseOn, 'INOISEON'], [T.noiseOff, 'INOISEOFF'], [T.cancel, 'KORCANCEL', 'cancel']];
    return [];
  }

  async function updateRemote(mode, extra) {
    const shown = mode === 1 || mode === 3 || mode === 4 || mode === 5;
    $('remote').hidden = !shown;
    if (!shown) return;
    $('remoteTitle').textContent = mode === 3 ? T.calibration : mode === 5 ? T.correction : T.search;
    let info = '';
    if (mode === 3 && extra.length >= 5) {
      info = T.step + ' ' + extra[0] + '   ' + T.level + ' ' + extra[2] + ' dB' +
        (Number(extra[3]) >= 0 ? '   ' + T.progress + ' ' + extra[3] + ' %' : '') +
        (extra.length > 5 ? '\n' + extra.slice(5).join(';') : '');
    } else if (mode === 5 && extra.length > 0) {
      info = T.step + ' ' + extra.join(' · ').replace(/ · $/, '');
    }
    $('wizard').textContent = info;
    if (mode !== last.mode) {
      const box = $('buttons');
      box.replaceChildren(...remoteButtons(mode).map((b) => button(b[0], b[1], b[2])));
    }
    if (last.approved !== true) {
      const r = await post('GETREMOTE');
      last.approved = r.text === '1';
    }
    showApproval(!last.approved);
  }

  async function poll() {
    try {
      const r = await post('GETSTATUS');
      if (r.status === 403) {
        $('state').textContent = T.refused;
        $('state').className = 'state state-offline';
        $('link').classList.remove('ok');
        return;
      }
      $('link').classList.add('ok');
      const p = r.text.split(';');
      if (p.length < 28) return;
      const n = p.slice(1).map(Number);
      const wert = n.slice(0, 8), mode = n[8], colour = n.slice(9, 17), label = n.slice(17, 25);
      const blocks = n[25], info = n[26], extra = p.slice(28);
      const jobs = [];
      for (let i = 0; i < 8; ++i) {
        if (wert[i] !== last.wert[i]) jobs.push(post('GETWERT' + i).then((x) => setField(i, x.text)));
        if (label[i] !== last.label[i]) jobs.push(post('GETLABEL' + i).then((x) => setLabel(i, x.text)));
        setColour(i, colour[i]);
      }
      if (info !== last.info) jobs.push(post('GETHEADER').then((x) => { $('event').textContent = x.text === '---' ? '' : x.text; }));
      await Promise.all(jobs);
      last.wert = wert; last.label = label; last.info = info;
      $('state').textContent = T.states[mode] || '---';
      $('state').className = 'state state-' + (STATE_CLASS[mode] || 'idle');
      $('footer').textContent = mode === 2 ? T.blocks + ': ' + blocks : '';
      await updateRemote(mode, extra);
      last.mode = mode;
    } catch (e) {
      $('link').classList.remove('ok');
      $('state').textContent = T.offline;
      $('state').className = 'state state-offline';
    } finally {
      setTimeout(poll, POLL_MS);
    }
  }

  $('codeLabel').textContent = T.code;
  $('approveBtn').addEventListener('click', async () => {
    const r = await post('APPROVE/' + encodeURIComponent($('code').value.trim()));
    last.approved = r.text === 'APPROVED';
    $('approveMsg').textContent = last.approved ? '' : T.wrong;
    showApproval(!last.approved);
  });
  poll();
})();
