function b(t,n){n.textContent=String(t);return n}export{b};
