// Pictures from the server: the new one is fetched and decoded beside the
// old, then takes its place, so the page never flashes an empty picture and
// fetches each one once.

export async function swapImage(element, url) {
  const next = new Image();
  next.src = url;
  await next.decode();
  next.id = element.id;
  next.className = element.className;
  next.alt = element.alt;
  next.draggable = false;
  // What is shown now, should an earlier swap have replaced element meanwhile.
  const current = (element.id && document.getElementById(element.id)) || element;
  current.replaceWith(next);
  return next;
}
