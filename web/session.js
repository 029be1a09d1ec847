// The learner's session on the page: kept in memory as the program records it, so that
// "Enregistrer la séance" saves it at any moment, the end included; and the replay of a recorded
// session, opened from a file or dropped on the page, with its controls as buttons that send the
// replay's keys (Space, Right arrow, +, -, Escape). Its state lives in wireSessions, as
// pelimora.html puts the page's modules in one script.

// pelimora-AAAA-MM-JJ-HHMM.txt, from the local time of the session's start.
function sessionFileName(started) {
  const two = (n) => String(n).padStart(2, '0');
  return `pelimora-${started.getFullYear()}-${two(started.getMonth() + 1)}-` +
         `${two(started.getDate())}-${two(started.getHours())}${two(started.getMinutes())}.txt`;
}

// page: { restart(recording, fileName), tap(code, text, modifiers), saveFile(name, text) }.
export function wireSessions(page) {
  const $ = (id) => document.getElementById(id);
  let lines = [];
  let replaying = false;
  let started = new Date();
  $('save-session').onclick = () => page.saveFile(sessionFileName(started), lines.join(''));
  const open = (file) => {
    if (!file) return;
    file.text().then((text) => page.restart(text, file.name));
  };
  $('open-session').onchange = (event) => open(event.target.files[0]);
  document.addEventListener('dragover', (event) => event.preventDefault());
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    open(event.dataTransfer.files[0]);
  });
  $('replay-pause').onclick = () => page.tap('Space', ' '.codePointAt(0), 0);
  $('replay-next').onclick = () => page.tap('ArrowRight', 0, 0);
  $('replay-faster').onclick = () => page.tap('NumpadAdd', '+'.codePointAt(0), 0);
  $('replay-slower').onclick = () => page.tap('NumpadSubtract', '-'.codePointAt(0), 0);
  $('replay-end').onclick = () => page.tap('Escape', 27, 0);
  return {
    // A run begins: a replay (of the named file) or a live session, recorded anew.
    starting(replayOf) {
      replaying = replayOf !== null;
      lines = [];
      started = new Date();
      $('replay').hidden = !replaying;
      $('save-session').hidden = replaying;
      $('session-status').textContent = replaying ? `Séance enregistrée : ${replayOf}` : '';
    },
    recorded(line) { lines.push(line); },
    // Nothing was shown: the run ends at once, and the refusal stays said.
    refused(fileName, line, what) {
      replaying = false;
      $('replay').hidden = true;
      $('session-status').textContent = `${fileName}:${line}: ${what}`;
    },
    ended() {
      if (!replaying) return;
      $('replay').hidden = true;
      $('session-status').textContent = 'Fin de la séance enregistrée';
    },
    text() { return lines.join(''); },
  };
}
